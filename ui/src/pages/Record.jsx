import Placeholder from "./Placeholder.jsx";

export default function Record() {
  return <Placeholder titleKey="upload.video.title" />;
}
