// The poses the analysis can grade, in the order the settings list them and the results fill them in.
export const poses = [
  "closed_position",
  "delivered_gestures",
  "giving_the_back",
  "hidden_hands",
  "hands_touching_face",
  "crossing_legs",
  "bodyweight_one_leg",
];
