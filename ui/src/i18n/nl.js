// Dutch interface texts. Keys are shared with en.js; both dictionaries must hold exactly the same keys.
export default {
  title: "Nederlands",
  home: {
    title: "Oefen, krijg feedback en verbeter je presentatieskills",
    underTitle:
      "Film je presentatie en krijg wetenschappelijk onderbouwde feedback op je houding en gebaren.",
    start: "Start >",
    library: "Bibliotheek",
  },
  options: {
    title: "Instellingen",
    accessibility: "Toegankelijkheid",
    longVideos: "Lange video eenmalig toestaan",
    experimental: "Experimentele functie, minder accurate feedback.",
    language: "Taal",
    recordingPath: "Opname locatie",
    lowDisk: "Je kan nog maar {minutes} minuten opnemen.",
    disabledPoses: "Uitgeschakelde houdingen",
    noAdding: "Feedback bevat geen uitgeschakelde houdingen.",
    enableAll: "Alle houdingen aanzetten",
    camera: "Camera",
    reduceMotion: "Animaties beperken",
  },
  buttons: {
    back: "Terug",
    openExplorer: "Openen in verkenner",
    delete: "Verwijderen",
    deleteGroup: "Groep verwijderen",
    deleteFromGroup: "Verwijderen uit groep",
    editGroup: "Groep bewerken",
    stopEdit: "Stoppen met bewerken",
    exportPdf: "Download als PDF",
    hintNoVideo: "Er hoort geen video bij deze presentatie.",
    openVideo: "Video openen",
    saveToLibrary: "Opslaan in bibliotheek",
    close: "Sluiten",
  },
  upload: {
    title: "Upload of film je presentatie",
    underTitle:
      "Upload je presentatievideo en Ostrel Vantyk analyseert je houdingen en gebaren om te zien waar je je presentatievaardigheden kunt verbeteren.",
    tutorial: {
      button: "Opneem tips",
      continue: "Doorgaan",
      title: "Tips voor een goede video",
      subtitle: "Je kan dit later opnieuw bekijken.",
      noOtherPeople:
        "Zorg ervoor dat je de enige persoon in beeld bent. Andere mensen in beeld, of mensen die in de achtergrond lopen, kunnen de analyse verstoren.",
      fillScreen:
        "Zorg dat je volledige in beeld staat, anders zal de feedback op het boven- en onderlichaam minder accuraat zijn.",
      preventWalking:
        "Let op dat je niet te veel heen en weer loopt, anders zal de feedback op het onderlichaam minder accuraat zijn.",
    },
    upload: "Upload",
    film: "Film",
    step: "Stap ",
    of: "van ",
    video: {
      title: "Upload je presentatie",
      underTitle:
        "Upload je presentatievideo en Ostrel Vantyk analyseert je houdingen en gebaren om te zien waar je je presentatievaardigheden kunt verbeteren.",
      uploadTitle: "Sleep een video of ",
      splitTitle: "blader",
    },
    camera: {
      visible: "Zorg ervoor dat je duidelijk zichtbaar bent op camera.",
      title: "Film je presentatie",
      noAudio: "Er wordt geen geluid opgenomen.",
      unavailable: {
        title: "Niet beschikbaar",
        missing: "Geen beschikbare camera gevonden op dit apparaat.",
        permission:
          "Geen toestemming om camera te gebruiken. Geef toestemming via je apparaat instellingen.",
        hardware: "Je apparaat is niet snel genoeg om deze functionaliteit te gebruiken.",
      },
    },
    dragHere: "Sleep je video hierheen",
    chooseFile: "Kies een bestand",
    justAMoment: "Even geduld",
  },
  results: {
    random: [
      "Dit is hoe je er vandaag bij stond!",
      "Zo ging je presentatie vandaag!",
      "Bekijk hier hoe je presentatie ging!",
    ],
    titles: ["DIT IS JOUW FEEDBACK!"],
    reflection: {
      title: "Jouw reflectie",
      description: "Typ hier je reflectie..",
      saved: "Je reflectie is opgeslagen. Je kunt deze terug zien in de bibliotheek.",
    },
    hintsForYou: "Hier zijn wat tips om nog beter te worden.",
    noHints: "Geen tips deze keer. Ga zo door!",
    noPerson:
      "We hebben in het grootste deel van de video geen persoon kunnen vinden, waardoor er geen bruikbare feedback kon worden gegenereerd.",
    buttons: {
      uploadNewVideo: "Nieuwe video uploaden",
    },
  },
  loading: {
    title: "Laden",
    analysingVideo: "Video aan het analyseren",
    almostReady: "Bijna klaar",
    remaining: "Resterend",
  },
  months: [
    "januari",
    "februari",
    "maart",
    "april",
    "mei",
    "juni",
    "juli",
    "augustus",
    "september",
    "oktober",
    "november",
    "december",
  ],
  feedback: {
    missing: {
      issue: "Dit feedback item bestaat niet in jouw versie van Ostrel Vantyk.",
      what: "Upload de video opnieuw om betere feedback te ontvangen.",
    },
    why: "waarom letten we hier op:",
    where: "wat zien we:",
    giving_the_back: {
      feedback_negative: {
        what: "Je hebt meerdere keren of langere tijd met je rug naar het publiek gestaan.",
        why: "Als je met je rug naar het publiek staat, verlies je het contact met je toehoorders. Ze zien je gezicht niet meer en je stem komt minder goed over.",
        hint: "Blijf de volgende keer met je gezicht naar het publiek staan. Ken je dia's goed, zodat je er alleen kort naar hoeft te kijken, en draai je daarna meteen weer terug naar de zaal.",
      },
      feedback_neutral: {
        what: "Je hebt met je rug naar het publiek gestaan.",
        why: "Als je met je rug naar het publiek staat, verlies je even het contact met je toehoorders. Ze zien je gezicht niet en je stem komt minder goed over.",
        hint: "Blijf de volgende keer zo veel mogelijk met je gezicht naar het publiek staan. Kijk alleen kort naar je dia's en draai je daarna weer terug naar de zaal.",
      },
      feedback_positive: {
        what: "Je hebt vaak richting het publiek gekeken. Heel goed!",
        why: "Door naar het publiek te kijken maak je contact met je toehoorders. Zo voelen zij zich aangesproken en blijven ze beter bij je verhaal.",
      },
      issue: "Kijkrichting",
    },
    bodyweight_one_leg: {
      feedback_negative: {
        what: "Je hebt langere tijd of meerdere keren op één been geleund.",
        why: "Als je op één been leunt, kan je houding nonchalant of onzeker overkomen. Wissel je steeds van been, dan raakt het publiek bovendien afgeleid.",
        hint: "Zet de volgende keer je voeten op heupbreedte uit elkaar en verdeel je gewicht over beide benen. Let daar vooral op tijdens langere stukken waarin je stilstaat.",
      },
      feedback_neutral: {
        what: "Je hebt tijdens de presentatie op één been geleund.",
        why: "Als je op één been leunt, kan je houding nonchalant of onzeker overkomen. Wissel je steeds van been, dan raakt het publiek bovendien afgeleid.",
        hint: "Zet de volgende keer je voeten op heupbreedte uit elkaar en verdeel je gewicht over beide benen. Zo sta je stevig en kom je zelfverzekerd over.",
      },
      feedback_positive: {
        what: "Je hebt tijdens de presentatie het lichaamsgewicht mooi verdeeld over twee benen.",
        why: "Met je gewicht verdeeld over beide benen sta je stevig en stabiel. Dat straalt rust en zelfvertrouwen uit naar het publiek.",
      },
      issue: "Balans",
    },
    hands_touching_face: {
      feedback_negative: {
        what: "Tijdens de presentatie heb je meerdere keren of langere tijd met je handen aan je gezicht gezeten.",
        why: "Met je handen aan je gezicht zitten kan onzeker of nerveus overkomen. Het trekt de aandacht van het publiek weg van je verhaal en kan je stem dempen.",
        hint: "Houd de volgende keer je handen ontspannen langs je lichaam of gebruik ze voor ondersteunende gebaren. Oefen je presentatie vooraf, zodat je minder zenuwachtig bent en minder snel naar je gezicht grijpt.",
      },
      feedback_neutral: {
        what: "Tijdens de presentatie heb je met je handen aan je gezicht gezeten.",
        why: "Met je handen aan je gezicht zitten kan onzeker of nerveus overkomen. Het trekt de aandacht van het publiek weg van je verhaal en kan je stem dempen.",
        hint: "Houd de volgende keer je handen ontspannen langs je lichaam of gebruik ze voor ondersteunende gebaren. Merk je dat je naar je gezicht grijpt, adem dan rustig uit en laat je handen weer zakken.",
      },
      feedback_positive: {
        what: "Tijdens de presentatie heb je niet met je handen aan je gezicht gezeten.",
        why: "Het is goed dat je niet aan je gezicht hebt gezeten. Handen aan het gezicht kunnen onzeker overkomen en leiden het publiek af van je verhaal.",
      },
      issue: "Handen aan gezicht",
    },
    closed_position: {
      feedback_negative: {
        what: "Tijdens de presentatie heb je meerdere keren of langere tijd met je armen over elkaar of met de handen samengevouwen gestaan.",
        why: "Met de armen over elkaar of met de handen samengevouwen staan, zorgt voor een gesloten houding. Dit kan afstand tussen jou en het publiek creëren.",
        hint: "De volgende keer kun je je armen ontspannen langs je lichaam houden en ondersteunende gebaren inzetten om een boodschap krachtiger over te brengen. Zorg in dat geval voor armen die rustig bewegen en open handen om die gebaren mogelijk te maken.",
      },
      feedback_neutral: {
        what: "Tijdens de presentatie heb je met je armen over elkaar of met de handen samengevouwen gestaan.",
        why: "Met de armen over elkaar of met de handen samengevouwen staan, zorgt voor een gesloten houding. Dit kan afstand tussen jou en het publiek creëren.",
        hint: "De volgende keer kun je je armen ontspannen langs je lichaam houden en ondersteunende gebaren inzetten om een boodschap krachtiger over te brengen. Zorg in dat geval voor armen die rustig bewegen en open handen om die gebaren mogelijk te maken.",
      },
      feedback_positive: {
        what: "Je hebt tijdens de presentatie niet met je armen over elkaar of met de handen samengevouwen gestaan.",
        why: "Het is goed dat je niet met je armen over elkaar of met de handen samengevouwen bent gaan staan, want zo’n gesloten houding creëert afstand tussen jou en het publiek.",
      },
      issue: "Gekruiste armen/handen samengevouwen",
    },
    hidden_hands: {
      feedback_negative: {
        what: "Tijdens deze presentatie heb je meerdere keren of langere tijd met je handen in je zakken of achter je rug gestaan.",
        why: "Handen in je zakken of achter je rug kunnen gesloten of ongeïnteresseerd overkomen. Bovendien kun je ze zo niet gebruiken om je boodschap te ondersteunen.",
        hint: "Houd de volgende keer je handen zichtbaar en gebruik ze voor ondersteunende gebaren. Vind je het lastig om je handen rustig te houden, houd dan bijvoorbeeld een pen of een afstandsbediening vast.",
      },
      feedback_neutral: {
        what: "Tijdens deze presentatie heb je met je handen in je zakken of achter je rug gestaan.",
        why: "Handen in je zakken of achter je rug kunnen gesloten of ongeïnteresseerd overkomen. Bovendien kun je ze zo niet gebruiken om je boodschap te ondersteunen.",
        hint: "Houd de volgende keer je handen zichtbaar, ontspannen langs je lichaam of voor je, en gebruik ze voor ondersteunende gebaren.",
      },
      feedback_positive: {
        what: "Je hebt tijdens de presentatie erop gelet dat je niet met je handen in je zakken of achter je rug bent gaan staan.",
        why: "Zichtbare handen maken je open en betrouwbaar. Het publiek ziet dat je niets te verbergen hebt, en je kunt je handen gebruiken om je verhaal te ondersteunen.",
      },
      issue: "Verborgen handen",
    },
    delivered_gestures: {
      little:
        "Op dit moment gebruik je nog te weinig gebaren. Hieronder kun je terug zien hoe je het op dit moment doet.",
      much: "Op dit moment gebruik je nog te veel gebaren. Hieronder kun je terug zien hoe je het op dit moment doet.",
      perfect:
        "Op dit moment gebruik je een goeie hoeveelheid gebaren. Hieronder kun je terug zien hoe je het op dit moment doet.",
      feedback_negative: {
        what: "Tijdens jouw presentatie heb je nauwelijks gebruik gemaakt van ondersteunende gebaren.",
        why: "Met ondersteunende gebaren breng je je boodschap krachtiger over. Te weinig gebaren kan afstandelijk overkomen, terwijl te veel gebaren juist onrustig werkt.",
        hint: "Oefen je presentatie vooraf en bedenk bij welke punten een gebaar past. Zorg dat je gebaren rustig en doelgericht zijn, zodat ze je verhaal ondersteunen in plaats van afleiden.",
      },
      feedback_neutral: {
        what: "Tijdens jouw presentatie heb je relatief weinig gebruik gemaakt van ondersteunende gebaren.",
        why: "Met ondersteunende gebaren breng je je boodschap krachtiger over. Te weinig gebaren kan afstandelijk overkomen, terwijl te veel gebaren juist onrustig werkt.",
        hint: "Gebruik de volgende keer gebaren op momenten dat je iets wilt benadrukken, bijvoorbeeld om een opsomming te tellen of een grootte te laten zien. Houd je handen daarbij tussen je middel en je schouders.",
      },
      feedback_positive: {
        what: "Tijdens jouw presentatie heb je effectief gebruik gemaakt van ondersteunende gebaren.",
        why: "Ondersteunende gebaren maken je verhaal levendiger en helpen het publiek je boodschap te begrijpen en te onthouden. Je komt er enthousiast en betrokken mee over.",
      },
      issue: "Ondersteunende gebaren",
    },
    crossing_legs: {
      feedback_negative: {
        what: "Tijdens de presentatie heb je meerdere keren of langere tijd met je benen gekruist gestaan.",
        why: "Met gekruiste benen sta je minder stabiel en kun je onzeker of gesloten overkomen. Het publiek kan dit als ongemakkelijk ervaren.",
        hint: "Zet de volgende keer beide voeten op heupbreedte naast elkaar op de grond. Let daar vooral op als je een tijd op dezelfde plek staat.",
      },
      feedback_neutral: {
        what: "Tijdens de presentatie heb je met je benen gekruist gestaan.",
        why: "Met gekruiste benen sta je minder stabiel en kun je onzeker of gesloten overkomen. Het publiek kan dit als ongemakkelijk ervaren.",
        hint: "Zet de volgende keer beide voeten op heupbreedte naast elkaar op de grond. Zo sta je stevig en kom je open en zelfverzekerd over.",
      },
      feedback_positive: {
        what: "Tijdens de presentatie heb je niet met je benen gekruist gestaan. Dit draagt bij aan een ontspannen en zelfverzekerde indruk.",
        why: "Met beide voeten naast elkaar op de grond sta je stabiel. Dat helpt je om rustig te ademen en te spreken.",
      },
      issue: "Positie van de benen",
    },
  },
  library: {
    title: "Bibliotheek",
    noTitle: "Naamloze presentatie",
    noPresentations: "Je hebt nog geen presentaties opgeslagen.",
    modal: {
      title: "Wat wil je doen?",
      delete: "Verwijder presentatie",
    },
    oldVersionWarning:
      "Deze video is verwerkt in een oudere versie van Ostrel Vantyk en werkt misschien niet meer goed.",
  },
  noResultVideo: {
    title: "De video is niet gevonden",
    explanation: "Het kan zijn dat de video is verwijderd of verplaatst.",
  },
  toast: {
    presentation: {
      success: "De presentatie is opgeslagen.",
      error: "De presentatie kon niet worden opgeslagen.",
      save: "Opslaan",
      dismiss: "Verwerpen",
      close: "Sluiten",
      notSaved: "De presentatie is niet opgeslagen!",
      wantToSave: "Wil je de presentatie opslaan?",
      alreadySaved: "Deze presentatie is al opgeslagen.",
      deleted: "De presentatie is verwijderd.",
      removed: "De presentatie is uit de groep gehaald.",
    },
    upload: {
      invalidType: "Het gekozen bestand is geen ondersteunde video.",
      tooLong:
        "De geselecteerde video is te lang. Je kan '{setting}' aanzetten in het opties menu om het eenmalig toe te staan.",
    },
    library: {
      error: "De bibliotheek kon niet worden geladen.",
    },
    group: {
      deleted: "De groep is verwijderd.",
      doubleName: "Er bestaat al een groep met deze naam.",
    },
  },
  pdf: {
    title: "Presentatie Feedback",
    date: "Datum",
    duration: "Duur van de video",
    reflectionLabel: "Jouw Reflectie",
    grade: {
      good: "Dit ging erg goed!",
      canBeBetter: "Dit kan nog iets beter.",
      watchOut: "Let op: dit is een verbeterpunt.",
    },
  },
  resultspdf: {
    reflection: {
      NotFilledInPDF: "Er is voor dit onderdeel geen reflectie ingevuld.",
    },
  },
  modals: {
    downloadSuccessTitle: "PDF Opgeslagen",
    downloadSuccessMessage:
      "Je feedback rapport is succesvol gegenereerd en opgeslagen op de volgende locatie:",
  },
  // A failed analysis on the results page.
  processing: {
    failed: "De video kon niet worden geanalyseerd.",
    chooseOther: "Kies een andere video",
    details: "Technische details",
    reason: {
      not_a_video: "Het bestand is geen video, of er kon geen enkel beeld uit worden gelezen.",
      cannot_open: "Het bestand kon niet worden geopend. Misschien is het verplaatst of verwijderd, of mag het niet worden gelezen.",
      models_missing: "De analysemodellen van Ostrel Vantyk ontbreken. Installeer de applicatie opnieuw.",
      camera_unavailable: "De camera kon niet worden geopend. Er is geen camera aangesloten, of een ander programma gebruikt hem.",
      folder_not_writable:
        "De opname kon niet in de opnamelocatie worden bewaard. Kies een andere opnamelocatie in de instellingen.",
      invalid_file_name:
        "De naam van het bestand bevat tekens die niet kunnen worden gelezen. Geef het bestand een andere naam en kies het opnieuw.",
      other: "Er ging onverwacht iets mis.",
    },
  },
  // A camera recording that failed: on the record page, and on the results page after "stop".
  recording: {
    failed: "Opnemen is mislukt",
    analysisFailed: "De opname kon niet worden geanalyseerd.",
    again: "Opnieuw opnemen",
    noFrames: "Tijdens de opname is er geen enkel beeld van de camera binnengekomen.",
  },
};
