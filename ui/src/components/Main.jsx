import { createSignal, onCleanup, onMount } from "solid-js";
import logo from "../assets/images/OstrelVantyk_Logo.svg";
import SettingsPanel from "./settings/SettingsPanel.jsx";
import { wave } from "./wave.js";

// The page frame: header with logo and settings, the wave, and the content area that scrolls by
// itself under the header (the page itself never scrolls).
export default function Main(props) {
  let header;
  const [headerHeight, setHeaderHeight] = createSignal(0);

  // The content area is placed absolutely, so it has to be pushed below the header by hand. A height
  // of 0 (the header not laid out, or already gone) keeps the previous value.
  const measure = () => {
    const height = header.offsetHeight;
    if (height > 0) setHeaderHeight(height);
  };
  window.addEventListener("resize", measure);
  onCleanup(() => window.removeEventListener("resize", measure));
  // A page drawn after its load (the results once they arrive) may find the logo loaded already.
  onMount(() => requestAnimationFrame(measure));

  return (
    <main class="h-screen w-full flex flex-col">
      <header ref={header} class="w-full px-8 md:px-16 lg:px-32 py-8 flex">
        <img src={logo} alt="Ostrel Vantyk" class="w-40 lg:w-60" onLoad={measure} />
        <SettingsPanel />
      </header>
      <img src={wave} alt="" aria-hidden="true" class="pointer-events-none absolute left-0 top-1/3 w-full" />
      <div
        data-testid="content"
        class="absolute pb-4 px-8 lg:px-24 xl:px-48 2xl:px-64 z-10 gap-x-4 lg:gap-x-16 xl:gap-x-24 flex flex-col lg:flex-row overflow-y-auto w-full h-3/4"
        style={{ "margin-top": `${headerHeight()}px` }}
      >
        {props.children}
      </div>
    </main>
  );
}
