import Placeholder from "./Placeholder.jsx";

export default function Results() {
  return <Placeholder titleKey="results.titles.0" />;
}
