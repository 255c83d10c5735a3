// A placeholder: shows the team's state as text.
"use strict";
fetch(location.pathname.replace(/\/$/, "") + "/estado")
  .then((r) => r.json())
  .then((s) => {
    document.getElementById("estado").textContent =
      "Equipe " + s.equipe + ", rodada " + s.rodada + " de " + s.rodadas + " (" + s.situacao + ")";
  });
