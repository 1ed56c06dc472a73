// The PDF report of one presentation: the user picks the file, the core's "generate_pdf" writes it.
import { invoke } from "../bridge.js";
import { saveDialog } from "../store/shell.js";

const GRADE_HEADS = [
  { key: "pdf.grade.good", color: "groen" },
  { key: "pdf.grade.canBeBetter", color: "geel" },
  { key: "pdf.grade.watchOut", color: "rood" },
];

// Today's date as the file names carry it: the UTC date, so it does not depend on the time zone.
function isoDay(now) {
  return now.toISOString().slice(0, 10);
}

export function resultsPdfFileName(now = new Date()) {
  return `Presentatie_Feedback_${isoDay(now)}.pdf`;
}

export function libraryPdfFileName(title, now = new Date()) {
  return `Feedback_${title || "Presentatie"}_${isoDay(now)}.pdf`;
}

// The report's date is written the Dutch way whatever the interface language: day-month-year,
// without leading zeros, in local time.
export function dutchDate(now = new Date()) {
  return `${now.getDate()}-${now.getMonth() + 1}-${now.getFullYear()}`;
}

// Whole minutes and seconds; 0 and 0 while the video (or its duration) is not known.
export function durationText(video) {
  const duration = video?.duration;
  const seconds = Number.isFinite(duration) ? Math.floor(duration) : 0;
  return `${Math.floor(seconds / 60)} min ${seconds % 60} sec`;
}

export function gradeHead(grade) {
  return GRADE_HEADS[grade] ?? { key: undefined, color: "grijs" };
}

// One report card per entry of feedback.items, in the map's own order: the record's order, then the
// poses the results page filled in. Switched-off poses are not in items, so not in the report.
export function pdfItems(record, reflectionFor, t) {
  return Object.entries(record?.feedback?.items ?? {}).map(([pose, grade]) => {
    const head = gradeHead(grade);
    const reflection = reflectionFor(pose) || t("resultspdf.reflection.NotFilledInPDF");
    return {
      title: t(`feedback.${pose}.issue`),
      content: `${head.key ? t(head.key) : ""}\n\n${t("pdf.reflectionLabel")}:\n${reflection}`,
      color: head.color,
    };
  });
}

// Resolves with the written file's path, or null when the user cancelled the dialog or the export
// failed (the failure goes to the console only).
export async function exportPdf({ record, reflectionFor, video, defaultFileName, t }) {
  try {
    const path = await saveDialog({
      defaultPath: defaultFileName,
      filters: [{ name: "PDF Documenten", extensions: ["pdf"] }],
    });
    if (!path) return null;
    return await invoke("generate_pdf", {
      path,
      title: t("pdf.title"),
      date: dutchDate(),
      duration: durationText(video),
      feedbackItems: pdfItems(record, reflectionFor, t),
      dateLabel: t("pdf.date"),
      durationLabel: t("pdf.duration"),
      reflectionLabel: t("pdf.reflectionLabel"),
    });
  } catch (error) {
    console.error("Fout bij het genereren van de PDF:", error);
    return null;
  }
}
