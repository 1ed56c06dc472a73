// What a grade (0 good, 1 could be better, 2 point to improve) looks like in the feedback view.

const VARIANTS = ["feedback_positive", "feedback_neutral", "feedback_negative"];

export const GRADE_COLORS = ["#22c55e", "#fde047", "#fb8500"];

// The dictionary group of a card's texts; undefined for a grade the view does not know.
export function textVariant(grade) {
  return VARIANTS[grade];
}

export function gradeColor(grade) {
  return GRADE_COLORS[grade];
}

// The poses the time line draws in its bottom row; every other pose goes in the top row.
export const lowerBodyPoses = ["crossing_legs", "feet_neutral", "feet_not_neutral", "bodyweight_one_leg"];
