// English interface texts. Keys are shared with nl.js; both dictionaries must hold exactly the same keys.
export default {
  title: "English",
  home: {
    title: "Practice, get feedback and improve your presentationskills",
    underTitle:
      "Record your presentation and get scientifically based feedback on your posture and gestures.",
    start: "Start >",
    library: "Library",
  },
  options: {
    title: "Settings",
    accessibility: "Accessibility",
    longVideos: "Allow long video once",
    experimental: "Experimental feature, less accurate feedback.",
    language: "Language",
    recordingPath: "Recording directory",
    lowDisk: "You can record for {minutes} more minutes.",
    disabledPoses: "Disabled poses",
    noAdding: "Feedback won't contain disabled poses.",
    enableAll: "Enable all poses",
    camera: "Camera",
    reduceMotion: "Reduce motion",
  },
  buttons: {
    back: "Back",
    openExplorer: "Open in file explorer",
    delete: "Delete",
    deleteGroup: "Delete group",
    deleteFromGroup: "Remove from group",
    editGroup: "Edit group",
    stopEdit: "Stop editing",
    exportPdf: "Download as PDF",
    hintNoVideo: "There is no video for this presentation.",
    openVideo: "Open video",
    saveToLibrary: "Save to library",
    close: "Close",
  },
  upload: {
    title: "Upload your presentation",
    underTitle:
      "Upload your presentation and Ostrel Vantyk will analyze your posture and gestures to see where your presentation skills can improve.",
    tutorial: {
      button: "Recording tips",
      continue: "Continue",
      title: "Tips for a good video",
      subtitle: "You can view this again later.",
      noOtherPeople:
        "Make sure that you're the only person in the video. Other people in your video, or people walking in the background, might disrupt the analysis.",
      fillScreen:
        "Try to be completely visible when recording yourself. Otherwise this might result in inaccurate feedback on your upper and lower body.",
      preventWalking:
        "Limit the amount of walking around during a presentation. Otherwise this might result in inaccurate feedback on your lower body.",
    },
    upload: "Upload",
    film: "Film",
    step: "Step ",
    of: "of ",
    video: {
      title: "Upload your presentation",
      underTitle:
        "Upload your presentation and Ostrel Vantyk will analyze your posture and gestures to see where your presentation skills can improve.",
      uploadTitle: "Drag a video or ",
      splitTitle: " pick one",
    },
    camera: {
      visible: "Make sure you're clearly visible in the camera.",
      title: "Record your presentation",
      noAudio: "No audio will be recorded.",
      unavailable: {
        title: "Disabled feature",
        missing: "No available camera was found on this device.",
        permission: "No permission to use camera. Please provide permission through settings.",
        hardware: "Your device is not fast enough to use this feature.",
      },
    },
    dragHere: "Drag your video here",
    chooseFile: "Choose a file",
    justAMoment: "Just a moment",
  },
  loading: {
    title: "Loading",
    analysingVideo: "Analyzing your video",
    almostReady: "Almost ready",
    remaining: "Remaining",
  },
  results: {
    random: [
      "This is how you performed today!",
      "This is how your presentation went today!",
      "Have a look at how your presentation went!",
    ],
    titles: ["THIS IS YOUR FEEDBACK!"],
    reflection: {
      title: "Your reflection",
      description: "Write your reflection here..",
      saved: "Saved your reflection. You can review it in the library.",
    },
    hintsForYou: "Here are some tips for you to get even better.",
    noHints: "No tips this time. Keep it up!",
    noPerson:
      "We were unable to detect a person in most of the video, so no meaningful feedback could be generated",
    buttons: {
      uploadNewVideo: "Upload a new video",
    },
  },
  months: [
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
  ],
  feedback: {
    missing: {
      issue: "This feedback item doesn't exists in your version of Ostrel Vantyk",
      what: "Please re-upload this video to get better feedback.",
    },
    why: "Why do we pay attention to this?",
    where: "Where are you right now?",
    giving_the_back: {
      feedback_negative: {
        what: "You have faced away from the audience multiple times or for extended periods.",
        why: "When you stand with your back to the audience, you lose contact with your listeners. They can no longer see your face and your voice carries less well.",
        hint: "Next time, keep facing the audience. Know your slides well, so that you only need to glance at them, and turn back to the room right after.",
      },
      feedback_neutral: {
        what: "You have stood with your back to the audience.",
        why: "When you stand with your back to the audience, you briefly lose contact with your listeners. They cannot see your face and your voice carries less well.",
        hint: "Next time, try to keep facing the audience as much as possible. Only glance briefly at your slides and then turn back to the room.",
      },
      feedback_positive: {
        what: "You have often looked towards the audience. Very good!",
        why: "By facing the audience you make contact with your listeners. This makes them feel addressed and helps them stay with your story.",
      },
      issue: "Direction of gaze",
    },
    bodyweight_one_leg: {
      feedback_negative: {
        what: "You leaned on one leg for a long time or multiple times.",
        why: "Leaning on one leg can make your posture look casual or insecure. If you keep shifting from one leg to the other, the audience may also get distracted.",
        hint: "Next time, place your feet hip-width apart and spread your weight over both legs. Pay extra attention to this during longer stretches in which you stand still.",
      },
      feedback_neutral: {
        what: "You leaned on one leg during the presentation.",
        why: "Leaning on one leg can make your posture look casual or insecure. If you keep shifting from one leg to the other, the audience may also get distracted.",
        hint: "Next time, place your feet hip-width apart and spread your weight over both legs. This way you stand firmly and come across as confident.",
      },
      feedback_positive: {
        what: "You evenly distributed your body weight over two legs during the presentation.",
        why: "With your weight spread over both legs you stand firmly and steadily. This radiates calm and confidence to the audience.",
      },
      issue: "Balance",
    },
    hands_touching_face: {
      feedback_negative: {
        what: "During the presentation, you touched your face multiple times or for an extended period.",
        why: "Touching your face can come across as insecure or nervous. It draws the audience's attention away from your story and can muffle your voice.",
        hint: "Next time, keep your hands relaxed by your sides or use them for supporting gestures. Rehearse your presentation beforehand, so that you feel less nervous and are less likely to reach for your face.",
      },
      feedback_neutral: {
        what: "During the presentation, you touched your face with your hands.",
        why: "Touching your face can come across as insecure or nervous. It draws the audience's attention away from your story and can muffle your voice.",
        hint: "Next time, keep your hands relaxed by your sides or use them for supporting gestures. If you notice yourself reaching for your face, breathe out calmly and lower your hands again.",
      },
      feedback_positive: {
        what: "During the presentation, you did not touch your face with your hands.",
        why: "It's good that you didn't touch your face. Hands on the face can come across as insecure and distract the audience from your story.",
      },
      issue: "Hands on face",
    },
    closed_position: {
      feedback_negative: {
        what: "During the presentation, you stood multiple times or for extended periods with your arms crossed.",
        why: "Standing with your arms crossed creates a closed posture. This can create distance between you and the audience.",
        hint: "Next time, you can keep your arms relaxed by your sides and use supportive gestures to convey your message more effectively. In that case, ensure your arms move calmly and your hands are open to facilitate those gestures.",
      },
      feedback_neutral: {
        what: "During the presentation, you stood with your arms crossed.",
        why: "Standing with your arms crossed creates a closed posture. This can create distance between you and the audience.",
        hint: "Next time, you can keep your arms relaxed by your sides and use supportive gestures to convey your message more effectively. In that case, ensure your arms move calmly and your hands are open to facilitate those gestures.",
      },
      feedback_positive: {
        what: "You did not stand with your arms crossed during the presentation.",
        why: "It's good that you didn't stand with your arms crossed, as such a closed posture creates distance between you and the audience.",
      },
      issue: "Crossed arms",
    },
    hidden_hands: {
      feedback_negative: {
        what: "During this presentation, you stood multiple times or for extended periods with your hands in your pockets or behind your back.",
        why: "Hands in your pockets or behind your back can come across as closed off or uninterested. Moreover, you cannot use them to support your message.",
        hint: "Next time, keep your hands visible and use them for supporting gestures. If you find it hard to keep your hands still, hold a pen or a remote, for example.",
      },
      feedback_neutral: {
        what: "During this presentation, you stood with your hands in your pockets or behind your back.",
        why: "Hands in your pockets or behind your back can come across as closed off or uninterested. Moreover, you cannot use them to support your message.",
        hint: "Next time, keep your hands visible, relaxed by your sides or in front of you, and use them for supporting gestures.",
      },
      feedback_positive: {
        what: "You made sure not to stand with your hands in your pockets or behind your back during the presentation.",
        why: "Visible hands make you look open and trustworthy. The audience sees that you have nothing to hide, and you can use your hands to support your story.",
      },
      issue: "Hidden hands",
    },
    delivered_gestures: {
      little: "You're currently using too little gestures. You can see your progress down below.",
      much: "You're currently using too many gestures. You can see your progress down below.",
      perfect: "You've used the right amount of gestures. You can see your progress down below.",
      feedback_negative: {
        what: "During your presentation, you used either too few or too many supporting gestures.",
        why: "Supporting gestures convey your message more powerfully. Too few gestures can come across as distant, while too many can look restless.",
        hint: "Rehearse your presentation beforehand and decide which points suit a gesture. Make sure your gestures are calm and purposeful, so that they support your story rather than distract from it.",
      },
      feedback_neutral: {
        what: "During your presentation, you used relatively few or relatively many supporting gestures.",
        why: "Supporting gestures convey your message more powerfully. Too few gestures can come across as distant, while too many can look restless.",
        hint: "Next time, use gestures at moments you want to emphasise something, for example to count a list or to show a size. Keep your hands between your waist and your shoulders while doing so.",
      },
      feedback_positive: {
        what: "During your presentation, you effectively used supporting gestures.",
        why: "Supporting gestures make your story more lively and help the audience understand and remember your message. They make you come across as enthusiastic and engaged.",
      },
      issue: "Supporting Gestures",
    },
    crossing_legs: {
      feedback_negative: {
        what: "During the presentation, you stood with your legs crossed multiple times or for an extended period.",
        why: "Standing with your legs crossed makes you less stable and can make you look insecure or closed off. The audience may perceive this as uneasy.",
        hint: "Next time, put both feet on the floor, hip-width apart. Pay particular attention to this when you stay in one place for a while.",
      },
      feedback_neutral: {
        what: "During the presentation, you stood with your legs crossed.",
        why: "Standing with your legs crossed makes you less stable and can make you look insecure or closed off. The audience may perceive this as uneasy.",
        hint: "Next time, put both feet on the floor, hip-width apart. This way you stand firmly and come across as open and confident.",
      },
      feedback_positive: {
        what: "During the presentation, you did not stand with your legs crossed.",
        why: "With both feet side by side on the floor you stand steadily. This gives you a relaxed and confident appearance and helps you breathe and speak calmly.",
      },
      issue: "Leg position",
    },
  },
  library: {
    title: "Library",
    noTitle: "Untitled presentation",
    noPresentations: "You haven't saved presentations yet.",
    modal: {
      title: "What would you like to do?",
      delete: "Delete presentation",
    },
    oldVersionWarning:
      "This video is processed in an older version of Ostrel Vantyk and might not display properly.",
  },
  noResultVideo: {
    title: "The video is not found",
    explanation: "The video might be deleted, or moved to a different location.",
  },
  toast: {
    presentation: {
      success: "The presentation was saved.",
      error: "The presentation could not be saved.",
      save: "Save",
      dismiss: "Dismiss",
      close: "Close",
      notSaved: "Presentation was not saved!",
      wantToSave: "Do you want to save the presentation?",
      alreadySaved: "This presentation has already been saved.",
      deleted: "The presentation was deleted.",
      removed: "The presentation was removed from the group.",
    },
    upload: {
      invalidType: "The chosen file is not a supported video.",
      tooLong:
        "The selected video is too long. You can enable '{setting}' in the options menu to allow it once.",
    },
    library: {
      error: "The library could not be loaded.",
    },
    group: {
      deleted: "The group was deleted.",
      doubleName: "A group with this name already exists.",
    },
  },
  pdf: {
    title: "Presentation Feedback",
    date: "Date",
    duration: "Video duration",
    reflectionLabel: "Your Reflection",
    grade: {
      good: "This went very well!",
      canBeBetter: "This could be improved.",
      watchOut: "Note: this is a point for improvement.",
    },
  },
  resultspdf: {
    reflection: {
      NotFilledInPDF: "No reflection has been entered for this section.",
    },
  },
  modals: {
    downloadSuccessTitle: "PDF Saved",
    downloadSuccessMessage:
      "Your feedback report has been successfully generated and saved at the following location:",
  },
  // A failed analysis on the results page.
  processing: {
    failed: "The video could not be analyzed.",
    chooseOther: "Choose another video",
    details: "Technical details",
    reason: {
      not_a_video: "The file is not a video, or not a single frame could be read from it.",
      cannot_open: "The file could not be opened. It may have been moved or deleted, or it may not be readable.",
      models_missing: "The analysis models of Ostrel Vantyk are missing. Please install the application again.",
      camera_unavailable: "The camera could not be opened. No camera is connected, or another program is using it.",
      folder_not_writable:
        "The recording could not be saved in the recording directory. Choose another recording directory in the settings.",
      invalid_file_name: "The file name holds characters that cannot be read. Rename the file and choose it again.",
      other: "Something unexpected went wrong.",
    },
  },
  // A camera recording that failed: on the record page, and on the results page after "stop".
  recording: {
    failed: "Recording failed",
    analysisFailed: "The recording could not be analyzed.",
    again: "Record again",
    noFrames: "Not a single picture came in from the camera during the recording.",
  },
};
