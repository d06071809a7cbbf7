// The splash page: no context menu, and policy violations counted into the
// document like on the main page.
(function () {
  var root = document.documentElement;
  root.dataset.cspViolations = "0";
  document.addEventListener("securitypolicyviolation", function (event) {
    root.dataset.cspViolations = String(Number(root.dataset.cspViolations) + 1);
    root.dataset.lastViolation = event.violatedDirective + " " + event.blockedURI;
  });
  document.addEventListener("contextmenu", function (event) { event.preventDefault(); });
})();
