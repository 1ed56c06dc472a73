import selfie from "../assets/images/Selfie.svg";
import Button from "../components/Button.jsx";
import Main from "../components/Main.jsx";
import Step from "../components/Step.jsx";
import { useI18n } from "../i18n/index.jsx";

// Step 1: upload a video file or film with the camera.
export default function Start() {
  const { t } = useI18n();
  return (
    <Main>
      <section class="flex flex-col justify-center lg:w-1/2">
        <Step step={1} href="/home" />
        <h1 class="text-4xl font-semibold">{t("upload.title")}</h1>
        <p class="mt-4 text-lg">{t("upload.underTitle")}</p>
        <div class="mt-8 flex gap-4">
          <Button href="/upload" class="flex-1">
            {t("upload.upload")}
          </Button>
          <Button href="/record" type="transparent" class="flex-1">
            {t("upload.film")}
          </Button>
        </div>
      </section>
      <div class="hidden items-start justify-center lg:flex lg:w-1/2">
        <div class="relative flex aspect-[5/8] h-full items-end justify-center overflow-hidden rounded-b-3xl">
          <div class="relative mb-4 aspect-square w-4/5 rounded-full bg-darkblue">
            <img src={selfie} alt="" class="absolute bottom-0 left-1/2 h-[150%] max-w-none -translate-x-1/2" />
          </div>
        </div>
      </div>
    </Main>
  );
}
