// Once the engine's bindings are registered (the module's constructors run
// before this): engine.originalSize as a plain value, and status, scanStatus
// and plan callable without their last argument, onProgress, which embind
// would otherwise insist on.
addOnInit(function () {
  Module['originalSize'] = Module['originalSizeOf']();
  var status = Module['status'];
  var scanStatus = Module['scanStatus'];
  var plan = Module['plan'];
  Module['status'] = function (path, digest, onProgress) {
    return status(path, digest, onProgress);
  };
  Module['scanStatus'] = function (path, onProgress) {
    return scanStatus(path, onProgress);
  };
  Module['plan'] = function (path, width, height, edition, offset, onProgress) {
    return plan(path, width, height, edition, offset, onProgress);
  };
});

// A failed read of a picked file as the file system's error, which the engine
// takes as the read's failure and reports as a value: a file that changed or
// went since it was picked (the browser's NotReadableError, NotFoundError) as
// ESTALE, which the engine reports as 'changed'; memory as ENOMEM; anything
// else as EIO. A stream's read throws it, so that no other exception unwinds
// the engine's frames (which would leak what they hold).
Module['readError'] = function (error) {
  var name = error && error.name;
  var errno = ERRNO_CODES.EIO;
  if (name === 'NotReadableError' || name === 'NotFoundError') errno = ERRNO_CODES.ESTALE;
  else if (error instanceof RangeError) errno = ERRNO_CODES.ENOMEM;
  return new FS.ErrnoError(errno);
};
