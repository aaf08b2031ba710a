// Validates one glTF or GLB file with the Khronos glTF validator; prints
// the errors and exits 1 when there are any. Resources (buffers, images)
// are read beside the file.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.join(__dirname, 'node_modules', 'gltf-validator'));

const file = process.argv[2];
const readBeside = (uri) =>
  new Promise((resolve, reject) => {
    fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (error, data) =>
      error ? reject(error.toString()) : resolve(new Uint8Array(data)));
  });

validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    externalResourceFunction: readBeside,
  })
  .then(
    (report) => {
      if (report.issues.numErrors === 0) return;
      const errors = report.issues.messages.filter((message) => message.severity === 0);
      console.log(file + ': ' + JSON.stringify(errors, null, 1));
      process.exit(1);
    },
    (error) => {
      console.log(file + ': the validator failed: ' + error);
      process.exit(1);
    });
