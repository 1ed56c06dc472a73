import workingGirl from "../assets/images/WorkingGirl.svg";
import Button from "../components/Button.jsx";
import Main from "../components/Main.jsx";
import { useI18n } from "../i18n/index.jsx";

// The home page: where the road starts, and the way into the library.
export default function App() {
  const { t } = useI18n();
  return (
    <Main>
      <section class="flex flex-col justify-center lg:w-1/2">
        <h1 class="text-4xl font-semibold xl:text-5xl">{t("home.title")}</h1>
        <p class="mt-4 text-lg">{t("home.underTitle")}</p>
        <div class="mt-8 flex gap-4">
          <Button href="/start" class="flex-1">
            {t("home.start")}
          </Button>
          <Button href="/library" type="transparent" class="flex-1">
            {t("home.library")}
          </Button>
        </div>
      </section>
      <div class="hidden items-center justify-center lg:flex lg:w-1/2">
        <div class="relative aspect-square h-4/5 rounded-full bg-lightblue">
          <img
            src={workingGirl}
            alt=""
            class="absolute -bottom-[4%] left-1/2 h-[110%] max-w-none -translate-x-1/2"
          />
        </div>
      </div>
    </Main>
  );
}
