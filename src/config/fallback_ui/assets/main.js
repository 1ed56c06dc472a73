// The page the build embeds when the front-end is not part of it: shows the version from the shell.
const label = document.getElementById("version");
if (window.__OV__ && label) {
  window.__OV__.invoke("plugin:app|version").then(
    (version) => {
      label.textContent = "v" + version;
    },
    () => {},
  );
}
