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

// A failed read of a picked file as the errno of the file system's read,
// which the engine takes as the read's failure and reports as a value: a file
// that changed or went since it was picked (the browser's NotReadableError,
// NotFoundError) as ESTALE, which the engine reports as 'changed'; memory as
// ENOMEM; anything else as EIO.
Module['readErrno'] = function (error) {
  var name = error && error.name;
  if (name === 'NotReadableError' || name === 'NotFoundError') return ERRNO_CODES.ESTALE;
  if (error instanceof RangeError) return ERRNO_CODES.ENOMEM;
  return ERRNO_CODES.EIO;
};

// readErrno as the file system's error: a stream's read throws it, so that no
// other exception unwinds the engine's frames (which would leak what they hold).
Module['readError'] = function (error) {
  return new FS.ErrnoError(Module['readErrno'](error));
};
