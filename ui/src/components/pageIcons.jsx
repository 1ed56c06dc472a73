import { Icon } from "./Icon.jsx";

// The line icons of the start, upload and results pages and their dialogs.

export const InfoIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 11v5M12 8h.01" />
  </Icon>
);

export const CameraIcon = (props) => (
  <Icon {...props}>
    <path d="M4 8.5a1.5 1.5 0 0 1 1.5-1.5h2l1.5-2h6l1.5 2h2a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 1.5h-13a1.5 1.5 0 0 1-1.5-1.5z" />
    <circle cx="12" cy="13" r="3.5" />
  </Icon>
);

export const GroupIcon = (props) => (
  <Icon {...props}>
    <circle cx="9" cy="8" r="3" />
    <path d="M3.5 19v-1a4 4 0 0 1 4-4h3a4 4 0 0 1 4 4v1" />
    <circle cx="17" cy="9" r="2.5" />
    <path d="M17 14a3.5 3.5 0 0 1 3.5 3.5v1.5" />
  </Icon>
);

export const CropIcon = (props) => (
  <Icon {...props}>
    <path d="M7 3v12a2 2 0 0 0 2 2h12" />
    <path d="M3 7h12a2 2 0 0 1 2 2v12" />
  </Icon>
);

export const TrendingUpIcon = (props) => (
  <Icon {...props}>
    <path d="M3 17l6-6l4 4l8-8" />
    <path d="M15 7h6v6" />
  </Icon>
);

export const CheckCircleIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="9" />
    <path d="M8 12.5l2.8 2.8l5.2-5.8" />
  </Icon>
);

export const FolderPlusIcon = (props) => (
  <Icon {...props}>
    <path d="M3.5 6.5a1.5 1.5 0 0 1 1.5-1.5h4l2.5 2.5h7.5a1.5 1.5 0 0 1 1.5 1.5v8.5a1.5 1.5 0 0 1-1.5 1.5h-14a1.5 1.5 0 0 1-1.5-1.5z" />
    <path d="M12 10.5v5M9.5 13h5" />
  </Icon>
);

export const DocumentIcon = (props) => (
  <Icon {...props}>
    <path d="M14 3h-7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-11z" />
    <path d="M14 3v5h5M9 13h6M9 17h6" />
  </Icon>
);

export const FloppyIcon = (props) => (
  <Icon {...props}>
    <path d="M5 4h11l4 4v11a1 1 0 0 1-1 1h-14a1 1 0 0 1-1-1v-14a1 1 0 0 1 1-1z" />
    <path d="M8 4v5h7v-5M8 20v-6h8v6" />
  </Icon>
);

export const SpinnerIcon = (props) => (
  <Icon {...props}>
    <path d="M12 3a9 9 0 1 0 9 9" />
  </Icon>
);

export const SadFaceIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="9" />
    <path d="M9 9.5h.01M15 9.5h.01M8.5 16.5c1.8-2 5.2-2 7 0" />
  </Icon>
);

export const AlertIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7.5v5.5M12 16.5h.01" />
  </Icon>
);
