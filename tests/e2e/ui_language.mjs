// The embedded front-end in the real window: the home page in Dutch, then in English after choosing
// English in the settings panel; the choice is kept in local storage across a restart.
//   node ui_language.mjs <path to ostrel-vantyk> [screenshot folder]
import assert from "node:assert/strict";
import path from "node:path";
import { By } from "selenium-webdriver";
import { binaryArgument, checks, saveScreenshot, startDriver, waitForPage } from "./session.mjs";

const binary = binaryArgument("ui_language.mjs");
const shots = process.argv[3] ? path.resolve(process.argv[3]) : null;
const { check, report } = checks();
const session = await startDriver();

async function screenshot(driver, name) {
  if (shots) await saveScreenshot(driver, path.join(shots, name));
}

const bodyText = (driver) => driver.findElement(By.css("body")).getText();
const waitForText = (driver, text) =>
  driver.wait(async () => (await bodyText(driver)).includes(text), 10000, `"${text}" never appeared`);

// Clicks once the element can take the click (the settings panel slides in first).
async function clickWhenReady(driver, locator) {
  await driver.wait(async () => {
    try {
      await driver.findElement(locator).click();
      return true;
    } catch (error) {
      if (error.name === "ElementNotInteractableError" || error.name === "ElementClickInterceptedError") return false;
      throw error;
    }
  }, 10000, `${locator} never took a click`);
}

let driver;
try {
  driver = await session.startProgram(binary);
  // Dutch whatever the machine's locale: the stored choice wins over the web view's language.
  await driver.executeScript("localStorage.setItem('app.language', 'nl')");
  await driver.navigate().refresh();
  await waitForPage(driver);

  await check("the home page speaks Dutch", async () => {
    await waitForText(driver, "Oefen, krijg feedback en verbeter je presentatieskills");
    assert.match(await bodyText(driver), /v1\.0\.0 \(6cba85de38\)/);
    await screenshot(driver, "home-nl.png");
  });

  await check("choosing English in the settings turns the page to English", async () => {
    await clickWhenReady(driver, By.css("button[aria-label='Instellingen']"));
    await clickWhenReady(driver, By.xpath("//button[@aria-expanded][.//span[text()='Taal']]"));
    await clickWhenReady(driver, By.xpath("//button[@role='radio'][.//span[text()='English']]"));
    await waitForText(driver, "Settings");
    await screenshot(driver, "settings-en.png");
    await clickWhenReady(driver, By.css("button[aria-label='Close']"));
    await waitForText(driver, "Practice, get feedback and improve your presentationskills");
    assert.equal(await driver.executeScript("return localStorage.getItem('app.language')"), "en");
    const overlay = await driver.findElement(By.css("[data-testid='settings-overlay']"));
    await driver.wait(async () => (await overlay.getAttribute("data-open")) === "false", 10000);
    await driver.sleep(500);  // the panel slides out
    await screenshot(driver, "home-en.png");
  });

  await check("the language is kept when the program starts again", async () => {
    await driver.close();
    await driver.quit().catch(() => {});
    driver = await session.startProgram(binary);
    await waitForText(driver, "Practice, get feedback and improve your presentationskills");
  });
} finally {
  if (driver) await driver.quit().catch(() => {});
  session.stop();
}

process.exit(report());
