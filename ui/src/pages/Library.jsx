import Placeholder from "./Placeholder.jsx";

export default function Library() {
  return <Placeholder titleKey="home.library" />;
}
