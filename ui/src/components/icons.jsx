import { Icon } from "./Icon.jsx";

// The line icons of the shared components and the settings panel.

export const ChevronLeftIcon = (props) => (
  <Icon {...props}>
    <path d="M15 5l-7 7l7 7" />
  </Icon>
);

export const ChevronUpIcon = (props) => (
  <Icon {...props}>
    <path d="M5 15l7-7l7 7" />
  </Icon>
);

export const CheckIcon = (props) => (
  <Icon {...props}>
    <path d="M5 12.5l4.5 4.5l9.5-10" />
  </Icon>
);

export const MenuIcon = (props) => (
  <Icon {...props}>
    <path d="M4 6h16M4 12h16M4 18h16" />
  </Icon>
);

export const CrossIcon = (props) => (
  <Icon {...props}>
    <path d="M6 6l12 12M18 6l-12 12" />
  </Icon>
);

export const GlobeIcon = (props) => (
  <Icon {...props}>
    <circle cx="12" cy="12" r="9" />
    <path d="M3.6 9h16.8M3.6 15h16.8" />
    <path d="M12 3c-2.4 2.5-3.5 5.5-3.5 9s1.1 6.5 3.5 9M12 3c2.4 2.5 3.5 5.5 3.5 9s-1.1 6.5-3.5 9" />
  </Icon>
);

export const VideoCameraIcon = (props) => (
  <Icon {...props}>
    <rect x="3" y="6" width="12" height="12" rx="2" />
    <path d="M15 10.5l5-3v9l-5-3" />
  </Icon>
);

export const PersonCrossIcon = (props) => (
  <Icon {...props}>
    <circle cx="9" cy="7.5" r="3.5" />
    <path d="M3 20v-1.5a4.5 4.5 0 0 1 4.5-4.5h3a4.5 4.5 0 0 1 4.5 4.5v1.5" />
    <path d="M17 9l4 4M21 9l-4 4" />
  </Icon>
);

export const EyeIcon = (props) => (
  <Icon {...props}>
    <path d="M2.5 12c2.2-4.2 5.4-6.5 9.5-6.5s7.3 2.3 9.5 6.5c-2.2 4.2-5.4 6.5-9.5 6.5s-7.3-2.3-9.5-6.5z" />
    <circle cx="12" cy="12" r="3" />
  </Icon>
);

export const FolderIcon = (props) => (
  <Icon {...props}>
    <path d="M3.5 6.5a1.5 1.5 0 0 1 1.5-1.5h4l2.5 2.5h7.5a1.5 1.5 0 0 1 1.5 1.5v8.5a1.5 1.5 0 0 1-1.5 1.5h-14a1.5 1.5 0 0 1-1.5-1.5z" />
  </Icon>
);

export const WarningIcon = (props) => (
  <Icon {...props}>
    <path d="M10.3 4.2l-7.6 13.3a2 2 0 0 0 1.7 3h15.2a2 2 0 0 0 1.7-3l-7.6-13.3a2 2 0 0 0-3.4 0z" />
    <path d="M12 9.5v4M12 17h.01" />
  </Icon>
);

export const WrenchIcon = (props) => (
  <Icon {...props}>
    <path d="M19.9 6.2l-2.6 2.7l-2.2-2.2l2.7-2.6a5 5 0 0 0-6.7 6.7l-5.9 5.8a1.5 1.5 0 0 0 2.2 2.2l5.8-5.9a5 5 0 0 0 6.7-6.7z" />
  </Icon>
);

export const BarChartIcon = (props) => (
  <Icon {...props}>
    <rect x="4" y="12" width="4" height="8" rx="1" />
    <rect x="10" y="8" width="4" height="12" rx="1" />
    <rect x="16" y="4" width="4" height="16" rx="1" />
  </Icon>
);
