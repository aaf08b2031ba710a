/*
 * Builds one HTML page from the constant text blocks kHead, kStyle, kThreeNotice and kViewer, with
 * three inlined scripts and the page's own data between them. The constructor reads the scripts
 * through ReadScript, and Write, which is const, can then produce pages from them repeatedly. The
 * title passes through EscapedHtml, the atlas description through ScriptSafeJson, and the model
 * and picture through Base64. In the browser, the script in kViewer picks these up again by
 * element id, so the ids in Write and kViewer must agree, and the data elements must come before
 * that script.
 */
#include "tools/viewer/KorViewerPage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/io/KorJsonWriter.h"

namespace {

// Returns the script's bytes unchanged, or throws with a message that names the path. The text is
// checked here, before any page is begun, because Write copies it between script tags as it
// stands.
std::string ReadScript(const std::string& directory, const std::string& name) {
  const std::string path = directory + "/" + name;
  // Binary mode keeps line ends and any other byte as they are in the file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The stream's own state shows only that the open failed, since copying through rdbuf() does not
  // set its flags. The test for empty text catches a path that opens but yields nothing, which
  // would otherwise give a page without its library.
  if (!in || text.str().empty())
    throw std::runtime_error("--view needs three.js r111 (Debian package libjs-three): cannot read " + path);
  // Inlined, a script must not close its own element (HTML reads the tag
  // in any case).
  std::string lower = text.str();
  // Only the copy is lowered; the script is returned in its own case. The lambda takes unsigned
  // char because std::tolower is undefined for negative values, which a plain char holds for bytes
  // above 127 where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The search leaves out the closing bracket, since HTML also ends the element at forms such as
  // "</script >". A match is refused rather than rewritten, because the text might stand in a
  // string, a comment or a regular expression, each needing another change.
  if (lower.find("</script") != std::string::npos)
    throw std::runtime_error("--view cannot inline " + path + ": it holds a closing script tag");
  return text.str();
}

// Goes through the text once and never looks at its own output, so the ampersands it adds are not
// escaped again: a<b & c becomes a&lt;b &amp; c. An apostrophe stays as it is, so the result fits
// element text and double-quoted attributes but not single-quoted ones. Bytes of UTF-8 sequences
// fall to the default case and pass unchanged.
std::string EscapedHtml(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// JSON inside a script element: no '<' may start a tag or a comment there,
// and inside JSON strings (the only place it can be) \u003c reads the same.
std::string ScriptSafeJson(const KorJsonValue& value) {
  const std::string json = KorJsonWriter::Text(value);
  std::string safe;
  // This is exact when no '<' occurs; each one adds five more characters, and the string then
  // grows by itself.
  safe.reserve(json.size());
  for (const char c : json) {
    if (c == '<')
      safe += "\\u003c";
    else
      safe += c;
  }
  return safe;
}

// Stops inside the open title element, which the start of kStyle closes, so only escaped text may
// be written between the two. The charset stands before the title so that a title beyond ASCII is
// read as UTF-8.
constexpr const char* kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="korunwrap">
<title>)html";

// Holds the layout and, as the page's first script, the error recorder. That script has to stay
// ahead of three.js and the viewer, or errors raised while those load would not reach the page.
// The body's data-errors counts the recorded errors, and data-state goes from "loading" to "ready"
// or "failed" when the model has been parsed. The overlay canvas has 568 pixels a side for a box
// of 284, so outlines stay sharp on dense screens; drawing code must use the canvas size, not the
// box size.
constexpr const char* kStyle = R"html(</title>
<style>
html, body { margin: 0; height: 100%; font: 13px/1.4 sans-serif; background: #1e2126; color: #d8dde4; }
body { display: flex; flex-direction: column; }
#bar { display: flex; gap: 12px; align-items: center; padding: 6px 10px; background: #2a2e35; flex-wrap: wrap; }
#bar h1 { font-size: 14px; margin: 0 8px 0 0; }
#bar button { background: #3a404a; color: inherit; border: 1px solid #555c68; border-radius: 3px; padding: 3px 10px; cursor: pointer; }
#bar button.on { background: #5b7fb0; border-color: #7d9fd0; }
#figures { margin-left: auto; color: #aab3bf; }
#main { flex: 1; display: flex; min-height: 0; }
#view { flex: 1; position: relative; min-width: 0; }
#view canvas { display: block; }
#side { width: 300px; padding: 8px; background: #252930; overflow: auto; }
#atlasbox { position: relative; width: 284px; height: 284px; background: #fff; }
#atlasbox img, #atlasbox canvas { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }
#atlasbox img { image-rendering: pixelated; }
#info { margin-top: 8px; white-space: pre-wrap; }
#errors { display: none; color: #ff8080; margin: 0; padding: 4px 10px; }
#errors.shown { display: block; }
</style>
</head>
<body data-state="loading" data-errors="0">
<div id="bar"><h1 id="title"></h1>
<button id="checker" type="button">Checker</button><button id="atlas" type="button">Atlas</button>
<span id="figures"></span></div>
<div id="main"><div id="view"></div>
<div id="side"><div id="atlasbox"><img id="atlasimage" alt="atlas"><canvas id="overlay" width="568" height="568"></canvas></div>
<div id="info">Point at the model or the atlas to see a chart.</div></div></div>
<pre id="errors"></pre>
<script>
// Every script error lands in the page itself, where a reader of the page
// (and a headless browser's DOM dump) sees it.
(function () {
  var count = 0;
  function record(text) {
    var box = document.getElementById('errors');
    count += 1;
    document.body.setAttribute('data-errors', String(count));
    box.textContent += text + '\n';
    box.className = 'shown';
  }
  window.korvisRecordError = record;
  window.addEventListener('error', function (event) { record('error: ' + event.message); });
  window.addEventListener('unhandledrejection', function (event) { record('error: ' + event.reason); });
  var original = console.error;
  console.error = function () {
    record('console: ' + Array.prototype.join.call(arguments, ' '));
    original.apply(console, arguments);
  };
})();
</script>
)html";

// three.js travels inside every page, so its licence does too.
constexpr const char* kThreeNotice = R"html(<!--
The scripts below are three.js r111 (three.min.js, OrbitControls.js, GLTFLoader.js).
Copyright (c) 2010-2019 three.js authors. MIT licence:
Permission is hereby granted, free of charge, to any person obtaining a copy of this software and
associated documentation files (the "Software"), to deal in the Software without restriction, including
without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the
following conditions:
The above copyright notice and this permission notice shall be included in all copies or substantial
portions of the Software.
THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT
LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO
EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR
THE USE OR OTHER DEALINGS IN THE SOFTWARE.
-->
)html";

// Runs at once when the browser reaches it and draws only on demand, so a change to the scene
// shows only after render(). A mesh's place in the traversal is its index into the report's
// charts, which is why a differing count is recorded as an error. Each mesh gets its own clone of
// the material, or highlighting one chart would light the others that share it. Texture
// coordinates run downwards from the top left while the report's boxes run upwards, so pickOnAtlas
// compares 1 - p[1] with them: a point at 0.2 from the top is tested as 0.8.
constexpr const char* kViewer = R"html(
<script>
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('korvis-data').textContent);
  var atlas = data.atlas;
  var charts = atlas.charts || [];

  function bytesOf(id) {
    var text = atob(document.getElementById(id).textContent.trim());
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  function fixed(value, digits) { return typeof value === 'number' ? value.toFixed(digits) : '-'; }

  document.getElementById('title').textContent = data.title;
  var seconds = 0;
  (atlas.inputs || []).forEach(function (input) {
    Object.keys(input.timings || {}).forEach(function (stage) { seconds += input.timings[stage]; });
  });
  Object.keys(atlas.timings || {}).forEach(function (stage) { seconds += atlas.timings[stage]; });
  document.getElementById('figures').textContent =
      (atlas.charts_count || 0) + ' charts, ' + (atlas.triangles || 0) + ' triangles, coverage ' +
      fixed(atlas.packing && atlas.packing.coverage, 3) + ', efficiency ' +
      fixed(atlas.packing && atlas.packing.efficiency, 3) + ', time ' + fixed(seconds, 2) + ' s';
  var pngUrl = URL.createObjectURL(new Blob([bytesOf('korvis-png')], {type: 'image/png'}));
  document.getElementById('atlasimage').src = pngUrl;

  var view = document.getElementById('view');
  var renderer = new THREE.WebGLRenderer({antialias: true, preserveDrawingBuffer: true});
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.gammaOutput = true;
  renderer.gammaFactor = 2.2;
  view.appendChild(renderer.domElement);
  renderer.domElement.addEventListener('webglcontextlost', function () {
    window.korvisRecordError('the browser lost the WebGL context; reload the page');
  });
  var scene = new THREE.Scene();
  scene.background = new THREE.Color(0x1e2126);
  var camera = new THREE.PerspectiveCamera(40, 1, 0.01, 1000);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 0.9));
  var light = new THREE.DirectionalLight(0xffffff, 0.6);
  light.position.set(0.5, 1, 1);
  camera.add(light);
  scene.add(camera);
  var controls = new THREE.OrbitControls(camera, renderer.domElement);

  function render() { renderer.render(scene, camera); }
  function resize() {
    var width = Math.max(1, view.clientWidth), height = Math.max(1, view.clientHeight);
    renderer.setSize(width, height);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    render();
  }
  window.addEventListener('resize', resize);
  controls.addEventListener('change', render);

  // The checker shows how evenly each chart spreads its texels.
  function checkerTexture() {
    var canvas = document.createElement('canvas');
    canvas.width = canvas.height = 512;
    var context = canvas.getContext('2d');
    var cells = 16, cell = 512 / cells;
    for (var y = 0; y < cells; y += 1) {
      for (var x = 0; x < cells; x += 1) {
        context.fillStyle = (x + y) % 2 ? '#f4f4f4' : '#e0483c';
        context.fillRect(x * cell, y * cell, cell, cell);
      }
    }
    var texture = new THREE.CanvasTexture(canvas);
    texture.encoding = THREE.sRGBEncoding;
    texture.anisotropy = renderer.capabilities.getMaxAnisotropy();
    return texture;
  }
  var checker = checkerTexture();

  var meshes = [];
  // "#atlas" starts with the atlas as the texture, "#chart=N" with chart N
  // highlighted ("#atlas&chart=N" both), so that a link can show a chart.
  var settings = {};
  window.location.hash.replace(/^#/, '').split('&').forEach(function (part) {
    var pair = part.split('=');
    if (pair[0]) settings[pair[0]] = pair.length > 1 ? pair[1] : true;
  });
  var useAtlas = settings.atlas === true;
  function showTexture(atlasTexture) {
    useAtlas = atlasTexture;
    meshes.forEach(function (mesh) {
      mesh.material.map = useAtlas ? mesh.userData.atlasMap : checker;
      mesh.material.needsUpdate = true;
    });
    document.getElementById('checker').className = useAtlas ? '' : 'on';
    document.getElementById('atlas').className = useAtlas ? 'on' : '';
    render();
  }
  document.getElementById('checker').addEventListener('click', function () { showTexture(false); });
  document.getElementById('atlas').addEventListener('click', function () { showTexture(true); });

  // The chart's triangles in the picture's pixels (glTF's texture origin is
  // its top left, as the picture's).
  var overlay = document.getElementById('overlay');
  var overlayContext = overlay.getContext('2d');
  function chartTriangles(mesh, draw) {
    var geometry = mesh.geometry, uv = geometry.attributes.uv, index = geometry.index;
    if (!uv) return;
    var count = index ? index.count : uv.count;
    for (var k = 0; k + 2 < count; k += 3) {
      var corners = [];
      for (var c = 0; c < 3; c += 1) {
        var i = index ? index.getX(k + c) : k + c;
        corners.push([uv.getX(i), uv.getY(i)]);
      }
      if (draw(corners)) return;
    }
  }
  function drawChart(mesh) {
    var width = overlay.width, height = overlay.height;
    overlayContext.clearRect(0, 0, width, height);
    if (!mesh) return;
    overlayContext.fillStyle = 'rgba(255, 200, 0, 0.45)';
    overlayContext.strokeStyle = 'rgba(255, 140, 0, 0.9)';
    overlayContext.lineWidth = 1;
    overlayContext.beginPath();
    chartTriangles(mesh, function (corners) {
      overlayContext.moveTo(corners[0][0] * width, corners[0][1] * height);
      overlayContext.lineTo(corners[1][0] * width, corners[1][1] * height);
      overlayContext.lineTo(corners[2][0] * width, corners[2][1] * height);
      overlayContext.closePath();
      return false;
    });
    overlayContext.fill();
    overlayContext.stroke();
  }

  var highlighted = null;
  function describe(chart) {
    return 'Face ' + chart.face + '\nof ' + chart.input + '\n' + chart.triangles + ' triangles, ' +
        chart.vertices + ' vertices\nflattened by ' + (chart.flattening || 'the operator') +
        '\nangle distortion ' + fixed(chart.angle_distortion, 4) + ' (largest ' +
        fixed(chart.max_angle_distortion, 4) + ')\narea distortion ' + fixed(chart.area_distortion, 4) +
        '\nflipped triangles ' + chart.flipped_triangles + ', overlapping pairs ' + chart.overlapping_pairs;
  }
  function highlight(mesh) {
    if (mesh === highlighted) return;
    if (highlighted) highlighted.material.emissive.setHex(0x000000);
    highlighted = mesh;
    var info = document.getElementById('info');
    if (mesh) {
      mesh.material.emissive.setHex(0x885500);
      var chart = charts[mesh.userData.chart];
      info.textContent = chart ? describe(chart) : 'Chart ' + mesh.userData.chart;
    } else {
      info.textContent = 'Point at the model or the atlas to see a chart.';
    }
    document.body.setAttribute('data-highlighted', mesh ? String(mesh.userData.chart) : '-1');
    drawChart(mesh);
    render();
  }

  var raycaster = new THREE.Raycaster();
  // The chart at (x, y) of the model's view, as shares of its width and
  // height from its top left.
  function pickOnModel(x, y) {
    raycaster.setFromCamera(new THREE.Vector2(x * 2 - 1, 1 - y * 2), camera);
    var hits = raycaster.intersectObjects(meshes, false);
    return hits.length ? hits[0].object : null;
  }
  renderer.domElement.addEventListener('pointermove', function (event) {
    var box = renderer.domElement.getBoundingClientRect();
    highlight(pickOnModel((event.clientX - box.left) / box.width, (event.clientY - box.top) / box.height));
  });
  renderer.domElement.addEventListener('pointerleave', function () { highlight(null); });

  function inside(p, corners) {
    var sign = 0;
    for (var e = 0; e < 3; e += 1) {
      var a = corners[e], b = corners[(e + 1) % 3];
      var cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
      if (cross !== 0) {
        if (sign !== 0 && (cross > 0) !== (sign > 0)) return false;
        sign = cross;
      }
    }
    return true;
  }
  // The chart at p of the picture, as shares of its side from its top left.
  function pickOnAtlas(p) {
    var found = null;
    meshes.some(function (mesh) {
      var chart = charts[mesh.userData.chart];
      // The report's box is in (u, v) with v upwards.
      if (chart && chart.uv_min && (p[0] < chart.uv_min[0] || p[0] > chart.uv_max[0] ||
                                    1 - p[1] < chart.uv_min[1] || 1 - p[1] > chart.uv_max[1])) {
        return false;
      }
      chartTriangles(mesh, function (corners) {
        if (inside(p, corners)) found = mesh;
        return found !== null;
      });
      return found !== null;
    });
    return found;
  }
  overlay.addEventListener('pointermove', function (event) {
    var box = overlay.getBoundingClientRect();
    highlight(pickOnAtlas([(event.clientX - box.left) / box.width, (event.clientY - box.top) / box.height]));
  });
  overlay.addEventListener('pointerleave', function () { highlight(null); });

  function frame(object) {
    var bounds = new THREE.Box3().setFromObject(object);
    var center = bounds.getCenter(new THREE.Vector3());
    var radius = Math.max(bounds.getSize(new THREE.Vector3()).length() / 2, 1e-6);
    var distance = radius / Math.sin(THREE.MathUtils ? THREE.MathUtils.degToRad(camera.fov / 2)
                                                     : THREE.Math.degToRad(camera.fov / 2));
    camera.near = distance / 100;
    camera.far = distance * 100;
    camera.position.copy(center).add(new THREE.Vector3(0.6, 0.5, 1).normalize().multiplyScalar(distance * 1.05));
    camera.updateProjectionMatrix();
    controls.target.copy(center);
    controls.update();
  }

  var glb = bytesOf('korvis-glb');
  new THREE.GLTFLoader().parse(glb.buffer, '', function (gltf) {
    scene.add(gltf.scene);
    // One primitive per chart, in the report's order.
    gltf.scene.traverse(function (object) {
      if (!object.isMesh) return;
      object.material = object.material.clone();
      object.material.side = THREE.DoubleSide;
      object.userData.atlasMap = object.material.map;
      object.userData.chart = meshes.length;
      meshes.push(object);
    });
    if (meshes.length !== charts.length) {
      window.korvisRecordError('the model holds ' + meshes.length + ' charts, the report ' + charts.length);
    }
    frame(gltf.scene);
    resize();
    showTexture(useAtlas);
    if (settings.chart !== undefined && meshes[Number(settings.chart)]) highlight(meshes[Number(settings.chart)]);
    // "#point=X,Y" and "#atlaspoint=X,Y" point as the pointer would, at
    // shares of the view or of the picture.
    var at = function (text) { return String(text).split(',').map(Number); };
    if (typeof settings.point === 'string') highlight(pickOnModel(at(settings.point)[0], at(settings.point)[1]));
    if (typeof settings.atlaspoint === 'string') highlight(pickOnAtlas(at(settings.atlaspoint)));
    document.body.setAttribute('data-charts', String(meshes.length));
    document.body.setAttribute('data-state', 'ready');
  }, function (error) {
    window.korvisRecordError('the model could not be read: ' + (error && error.message ? error.message : error));
    document.body.setAttribute('data-state', 'failed');
  });
})();
</script>
</body>
</html>
)html";

}  // namespace

// The directory is fixed at compile time; if the scripts move afterwards, the constructor's
// argument has to name the new place.
std::string KorViewerPage::DefaultScriptDirectory() { return KORVIS_THREE_JS_DIR; }

// The members are read in their order of declaration, and the first file that fails ends the
// construction, so an existing object holds all three texts. The two examples/js paths are
// relative to the same directory as three.min.js, which must therefore keep the layout of the
// three.js distribution.
KorViewerPage::KorViewerPage(const std::string& scriptDirectory)
    : three_(ReadScript(scriptDirectory, "three.min.js")),
      orbitControls_(ReadScript(scriptDirectory, "examples/js/controls/OrbitControls.js")),
      gltfLoader_(ReadScript(scriptDirectory, "examples/js/loaders/GLTFLoader.js")) {}

void KorViewerPage::Write(const KorViewerContent& content, std::ostream& out) const {
  const KorJsonValue data = KorJsonValue::Object({{"title", content.title}, {"atlas", content.atlas}});
  // Made before the first byte goes to the stream: if the description cannot be written as JSON,
  // the exception leaves `out` untouched instead of holding half a page.
  const std::string json = ScriptSafeJson(data);
  // The title is used twice, here as escaped HTML and in the JSON data, where the viewer sets it
  // as textContent and needs no HTML escaping.
  out << kHead << EscapedHtml(content.title) << kStyle << kThreeNotice;
  // The order matters: OrbitControls.js and GLTFLoader.js add themselves to the THREE object that
  // three.min.js creates. The line break before the closing tag keeps it off a last line that
  // might be a comment.
  for (const std::string* script : {&three_, &orbitControls_, &gltfLoader_})
    out << "<script>\n" << *script << "\n</script>\n";
  // A script element of a type that is not JavaScript is kept by the browser as plain text and not
  // run, so the viewer can read it through textContent.
  out << "<script type=\"application/json\" id=\"korvis-data\">" << json << "</script>\n";
  // The base64 alphabet has no '<', so this text needs no escaping inside the element. The viewer
  // decodes it with atob and gives the bytes to GLTFLoader.
  out << "<script type=\"text/plain\" id=\"korvis-glb\">" << Base64(content.glb) << "</script>\n";
  // No line break is added here because kViewer begins with one.
  out << "<script type=\"text/plain\" id=\"korvis-png\">" << Base64(content.atlasPng) << "</script>";
  out << kViewer;
}

// Turns each three bytes into four digits of six bits: "Man" gives TWFu. One or two bytes left at
// the end are padded to a full group, so "M" gives TQ== and "Ma" gives TWE=. Empty input gives an
// empty string.
std::string KorViewerPage::Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // The exact length, with the last group rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size() because size() - 2 would wrap around to a huge number for inputs
  // shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts, a byte from 128 up would be negative where char is signed, and its sign
    // bits would overwrite the other bytes of the group.
    const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    // The shifts 18, 12, 6 and 0 take the digits from the highest bits down, which is the order
    // base64 writes them in.
    for (int shift = 18; shift >= 0; shift -= 6) text += digits[(value >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. One byte has 8 bits and fills two digits, two bytes
    // have 16 and fill three; the remaining places of the group become '='.
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += digits[(value >> 18) & 63];
    text += digits[(value >> 12) & 63];
    text += rest == 2 ? digits[(value >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}
