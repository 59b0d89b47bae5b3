// The page around the program: the address becomes its command line, its
// frames are drawn on the canvas at each animation frame with the viewer's
// lines over them, and the keys pressed in the page are queued for the
// machine.

// The show's files come gzipped in index.data beside the page; the single
// file holds them and the gzipped program inside (Module.tarnwickEmbedded,
// base64). The browser unpacks them: the files land in dat/ of the program's
// own file system before it starts.
(function () {
  function embedded(name) {
    const text = Module.tarnwickEmbedded && Module.tarnwickEmbedded[name];
    if (!text) return null;
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function gunzip(bytes) {
    return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  }

  const wasm = embedded('wasm');
  if (wasm) {
    Module.instantiateWasm = function (imports, receive) {
      gunzip(wasm).then((code) => WebAssembly.instantiate(code, imports))
        .then((result) => receive(result.instance, result.module), (error) => abort('the program did not load: ' + error));
      return {};
    };
  }

  // Each file is its name, a NUL, the length of its packed bytes (4 bytes,
  // little-endian), a delta distance (2 bytes) and the packed bytes: gzipped
  // deltas, each byte stored as its difference from the byte `distance`
  // before it (0: as it is).
  function unpackFiles(archive) {
    const bytes = new Uint8Array(archive);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const names = new TextDecoder('latin1');
    const files = [];
    for (let at = 0; at < bytes.length;) {
      const end = bytes.indexOf(0, at);
      const length = view.getUint32(end + 1, true);
      const distance = view.getUint16(end + 5, true);
      const name = names.decode(bytes.subarray(at, end));
      files.push(gunzip(bytes.subarray(end + 7, end + 7 + length)).then((unpacked) => {
        const body = new Uint8Array(unpacked);
        if (distance > 0) for (let i = distance; i < body.length; i++) body[i] += body[i - distance];
        return { name: name, body: body };
      }));
      at = end + 7 + length;
    }
    return Promise.all(files).then((unpacked) => {
      FS.mkdir('/dat');
      for (const file of unpacked) FS.writeFile('/dat/' + file.name, file.body);
    });
  }

  Module.preRun = [].concat(Module.preRun || [], function () {
    addRunDependency('dat');
    const packed = embedded('data');
    const fetched = packed ? Promise.resolve(packed) : fetch(locateFile('index.data')).then((response) => {
      if (!response.ok) throw new Error('index.data: ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    });
    fetched.then(unpackFiles).then(() => removeRunDependency('dat'),
      (error) => abort('the show\'s files did not load: ' + error));
  });
})();

(function () {
  // ?fast&from=torus&start-time=12:00:00 -> --fast --from=torus --start-time=12:00:00.
  // The trace always goes to the console.
  const args = [];
  // (No destructuring here: emscripten's JS optimizer does not know it.)
  new URLSearchParams(location.search).forEach(function (value, name) {
    if (name === 'trace') args.push('--trace=/dev/stdout');
    else args.push(value === '' ? '--' + name : '--' + name + '=' + value);
  });
  Module.arguments = args;

  const screen = document.getElementById('screen');
  const message = document.getElementById('message');
  const source = document.createElement('canvas');  // the frame itself, 1:1
  const sharp = document.createElement('canvas');   // whole-number enlargement
  const lines = document.createElement('canvas');   // the viewer's lines, 1:1
  const kMaxSharpSide = 4096;
  // What is on the screen canvas: the frame (`source` and `sharp` never have
  // the viewer's lines), and the lines over it with where they are.
  const state = {
    draws: 0, shownFrame: -1, exitStatus: null, source: source, sharp: sharp, picture: null, overlayText: '',
    overlayPlace: null,
  };
  window.tarnwick = state;

  let image = null;
  let frameNumber = -1;
  let layoutKey = '';
  let layout = null;
  let cleared = '';
  let overlay = null;
  let overlayText = '';
  let overlayChanged = false;

  Module.tarnwickTakeFrame = function (pointer, width, height, number, changed) {
    if (changed) {
      if (!image || image.width !== width || image.height !== height) image = new ImageData(width, height);
      image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
    }
    frameNumber = number;
  };

  Module.tarnwickTakeOverlay = function (pointer, width, height, text) {
    overlay = width > 0 ? { width: width, height: height } : null;
    if (overlay) {
      lines.width = width;
      lines.height = height;
      const pixels = new Uint8ClampedArray(HEAPU8.subarray(pointer, pointer + width * height * 4));
      lines.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    }
    overlayText = text;
    overlayChanged = true;
  };

  function draw() {
    requestAnimationFrame(draw);
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(screen.clientWidth * ratio));
    const height = Math.max(1, Math.round(screen.clientHeight * ratio));
    const key = width + 'x' + height + ':' + (image ? image.width : 0);
    if (!image || (frameNumber === state.shownFrame && key === layoutKey && !overlayChanged)) return;
    if (key !== layoutKey) {
      screen.width = width;
      screen.height = height;
      const at = Module._PictureLayout(width, height, image.width === 320 ? 0 : 1, kMaxSharpSide) >> 2;
      layout = Array.from(HEAP32.subarray(at, at + 6));
      state.picture = { x: layout[0], y: layout[1], width: layout[2], height: layout[3] };
      layoutKey = key;
    }
    const x = layout[0], y = layout[1], w = layout[2], h = layout[3], fx = layout[4], fy = layout[5];
    if (source.width !== image.width || source.height !== image.height) {
      source.width = image.width;
      source.height = image.height;
    }
    source.getContext('2d').putImageData(image, 0, 0);
    if (sharp.width !== image.width * fx || sharp.height !== image.height * fy) {
      sharp.width = image.width * fx;
      sharp.height = image.height * fy;
    }
    const s = sharp.getContext('2d');
    s.imageSmoothingEnabled = false;
    s.drawImage(source, 0, 0, sharp.width, sharp.height);
    const c = screen.getContext('2d');
    if (cleared !== layoutKey) {
      // The bars around the picture are black; they change only with the layout.
      c.fillStyle = '#000';
      c.fillRect(0, 0, width, height);
      cleared = layoutKey;
    }
    // The sharp image is less than one frame larger than the picture each
    // way, so bilinear filtering is all the smoothing it needs.
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'low';
    c.drawImage(sharp, x, y, w, h);
    drawOverlay(c, x, y, w, h);
    state.draws++;
    state.shownFrame = frameNumber;
  }
  requestAnimationFrame(draw);

  // The viewer's lines over the picture just drawn, in whole steps: crisp.
  function drawOverlay(c, x, y, w, h) {
    overlayChanged = false;
    state.overlayText = overlayText;
    state.overlayPlace = null;
    if (!overlay) return;
    const at = Module._OverlayLayout(x, y, w, h, overlay.width, overlay.height) >> 2;
    const place = HEAP32.subarray(at, at + 5);
    const ox = place[0], oy = place[1], ow = place[2], oh = place[3], scale = place[4];
    c.imageSmoothingEnabled = false;
    c.drawImage(lines, 0, 0, ow / scale, overlay.height, ox, oy, ow, oh);
    state.overlayPlace = { x: ox, y: oy, width: ow, height: oh };
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // Keys as the PC's BIOS gives them: a character, or NUL and a scan code
  // (0x100 + code here); -2 ends the show.
  const kScanCodes = {
    F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const kControlKeys = { Enter: 13, Backspace: 8, Tab: 9 };
  const keys = [];
  Module.tarnwickNextKey = function () { return keys.length ? keys.shift() : -1; };

  function pcKey(event) {
    if (event.key === 'Escape') return -2;
    if (event.key in kControlKeys) return kControlKeys[event.key];
    if (event.key in kScanCodes) return 0x100 + kScanCodes[event.key];
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (event.ctrlKey && /^[a-z]$/i.test(event.key)) return (code | 0x20) - 0x60;  // Ctrl+A = 1
      if (code >= 0x20 && code < 0x7F && !event.ctrlKey && !event.altKey && !event.metaKey) return code;
    }
    return -1;
  }

  window.addEventListener('keydown', (event) => {
    if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    const key = pcKey(event);
    if (key === -1) return;
    event.preventDefault();
    if (keys.length < 16) keys.push(key);
  });
  screen.addEventListener('dblclick', toggleFullscreen);

  Module.tarnwickShowText = function (text) { message.textContent = text; };
  // A fault of the page itself (not of the show): said, and an end all the same.
  Module.onAbort = function (what) {
    message.textContent = 'tarnwick2d: the page stopped: ' + what;
    Module.tarnwickShowEnded('aborted');
  };
  Module.tarnwickShowEnded = function (status) {
    state.exitStatus = status;
    document.body.dataset.exitStatus = String(status);
  };
})();
