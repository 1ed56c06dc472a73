import { Icon } from "./Icon.jsx";

// The line icons of the record page.

export const RecordIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="10" />
    <circle cx="12" cy="12" r="5" fill="currentColor" />
  </Icon>
);

export const StopIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="10" />
    <rect x="8" y="8" width="8" height="8" rx="1" fill="currentColor" />
  </Icon>
);

export const BanIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="9" />
    <path d="M5.7 5.7l12.6 12.6" />
  </Icon>
);

export const MicrophoneOffIcon = (props) => (
  <Icon {...props}>
    <path d="M3 3l18 18" />
    <path d="M9 5a3 3 0 0 1 6 0v5a3 3 0 0 1-.9 2.1M9 9v1a3 3 0 0 0 4.6 2.5" />
    <path d="M5 10a7 7 0 0 0 10.5 6M19 10a7 7 0 0 1-.6 2.8M12 17v4M8 21h8" />
  </Icon>
);

export const CameraSwitchIcon = (props) => (
  <Icon {...props}>
    <path d="M5 7h2l2-2h6l2 2h2a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-14a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2z" />
    <path d="M9.5 11.5a3 3 0 0 1 5.2-1l.8.8M14.5 14a3 3 0 0 1-5.2 1l-.8-.8" />
    <path d="M15.5 9.5v1.8h-1.8M8.5 16.5v-1.8h1.8" />
  </Icon>
);
