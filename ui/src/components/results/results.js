import { optionsStore } from "../../store/options.js";
import { poses } from "../../store/poses.js";

// The analysis progress in whole percent; a pair with a zero in it means nothing is known yet.
export function loadingPercent(done, total) {
  return done && total ? Math.floor((done * 100) / total) : 0;
}

// The bar is never drawn thinner than 5 %, so that a first small step is seen.
export function barWidth(percent) {
  return Math.max(percent, 5);
}

// Gets a record from the core ready for the page, in place: every pose gets a grade (0 for those the
// core did not grade), and the poses switched off in the settings move to feedback.disabled, where
// they stay with the record when it is stored.
export function prepareResults(record, disabledPoses = optionsStore.get("disabled_poses", { array: true })) {
  const feedback = record.feedback;
  feedback.disabled = {};
  if (!feedback.items) feedback.items = {};
  for (const pose of poses) {
    if (!Object.hasOwn(feedback.items, pose)) feedback.items[pose] = 0;
  }
  for (const name of disabledPoses) {
    feedback.disabled[name] = feedback.items[name];
    delete feedback.items[name];
  }
  return record;
}
