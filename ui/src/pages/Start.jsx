import Placeholder from "./Placeholder.jsx";

export default function Start() {
  return <Placeholder titleKey="upload.title" />;
}
