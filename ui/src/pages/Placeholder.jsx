import Main from "../components/Main.jsx";
import { useI18n } from "../i18n/index.jsx";

// A page whose content is still to come: the page frame with the page's title.
export default function Placeholder(props) {
  const { t } = useI18n();
  return (
    <Main>
      <h1 class="text-4xl font-semibold">{t(props.titleKey)}</h1>
    </Main>
  );
}
