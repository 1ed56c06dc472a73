import Placeholder from "./Placeholder.jsx";

export default function Upload() {
  return <Placeholder titleKey="upload.video.title" />;
}
