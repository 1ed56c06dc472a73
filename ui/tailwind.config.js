// Theme colours live in CSS variables on :root; color-mix keeps opacity modifiers (bg-white/50) working.
const themed = (name) => `color-mix(in srgb, var(--default-${name}) calc(<alpha-value> * 100%), transparent)`;

/** @type {import('tailwindcss').Config} */
export default {
  content: ["./index.html", "./src/**/*.{js,jsx}"],
  theme: {
    screens: {
      md: "768px",
      lg: "1024px",
      xl: "1280px",
      "2xl": "1536px",
    },
    extend: {
      colors: {
        primary: themed("primary"),
        text: themed("text"),
        lightgray: themed("lightgray"),
        orange: themed("orange"),
        white: themed("white"),
        lightblue: themed("lightblue"),
        darkblue: themed("darkblue"),
        red: themed("red"),
      },
      boxShadow: {
        left: "0 0 50px 15px rgb(0 0 0 / 0.3)",
      },
    },
  },
  plugins: [],
};
