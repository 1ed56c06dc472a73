// The orange wave behind every page, kept in the script as a data address (1440 by 447): one broad
// curve from the top right down across the middle to the left edge, and two small rings.
const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="1440" height="447" viewBox="0 0 1440 447" fill="none">
<defs><linearGradient id="g" x1="1440" y1="0" x2="0" y2="447" gradientUnits="userSpaceOnUse">
<stop offset="0" stop-color="#FB8500" stop-opacity="0.2"/><stop offset="1" stop-color="#FFA100" stop-opacity="0.2"/>
</linearGradient></defs>
<path d="M1452 18C1318 64 1228 170 1090 236C934 311 812 214 652 262C492 310 452 402 292 414C170 423 80 368 -12 318" stroke="url(#g)" stroke-width="25" stroke-linecap="round"/>
<circle cx="738" cy="246" r="11" stroke="#FB8500" stroke-width="5"/>
<circle cx="1262" cy="66" r="8" stroke="#FB8500" stroke-width="4"/>
</svg>`;

export const wave = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
