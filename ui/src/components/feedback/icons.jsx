import { Icon } from "../Icon.jsx";

// The icons of the feedback cards.

export const SparkleIcon = (props) => (
  <Icon {...props}>
    <path d="M12 3l1.9 5.1l5.1 1.9l-5.1 1.9l-1.9 5.1l-1.9-5.1l-5.1-1.9l5.1-1.9z" />
    <path d="M18.5 15.5l.8 2.2l2.2.8l-2.2.8l-.8 2.2l-.8-2.2l-2.2-.8l2.2-.8z" />
  </Icon>
);

export const ArrowUpIcon = (props) => (
  <Icon {...props}>
    <path d="M12 19V5M6 11l6-6l6 6" />
  </Icon>
);
