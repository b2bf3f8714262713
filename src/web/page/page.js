// The page's behaviour: shows whether the server serves.
"use strict";
fetch("/api/state?after=0").then((r) => r.json()).then((s) => {
  document.getElementById("state").textContent = s.serving ? "Serving" : "Not serving";
});
