import Placeholder from "./Placeholder.jsx";

export default function App() {
  return <Placeholder titleKey="home.title" />;
}
