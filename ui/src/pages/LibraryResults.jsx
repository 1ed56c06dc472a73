import Placeholder from "./Placeholder.jsx";

export default function LibraryResults() {
  return <Placeholder titleKey="home.library" />;
}
