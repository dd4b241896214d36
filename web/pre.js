// Runs before the game's program starts (linked in with --pre-js): the preference store's
// folder /profile is kept in the browser's IndexedDB. Its last saved contents are read
// back before main() runs; the store's save() (and the page being hidden or closed)
// writes it out again.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/profile');
  FS.mount(IDBFS, {}, '/profile');
  addRunDependency('profile');
  FS.syncfs(true, function (err) {
    if (err) console.error('The saved settings could not be read from the browser: ' + err);
    removeRunDependency('profile');
  });
});

// One write-out at a time; a request during one runs once more after it, so that the
// last change is always kept.
Module['ironcogPersist'] = (function () {
  var running = false, again = false;
  function run() {
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.error('The settings could not be kept in the browser: ' + err);
      else if (Module['onPersisted']) Module['onPersisted']();
      if (again) {
        again = false;
        run();
      }
    });
  }
  return function () {
    if (running) again = true;
    else run();
  };
})();

// What a desktop game writes when it ends, a page writes when it is left.
window.addEventListener('pagehide', function () { Module['ironcogPersist'](); });
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') Module['ironcogPersist']();
});

// A page opened with ?loopback-only sends to this machine only, as the desktop game under
// IRONCOG_LOOPBACK_ONLY=1 does (the browser tests open it so).
Module['preRun'].push(function () {
  if (new URLSearchParams(location.search).has('loopback-only')) ENV['IRONCOG_LOOPBACK_ONLY'] = '1';
});
