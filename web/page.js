// The page around the program: the address becomes its command line, its
// frames are drawn on the canvas when they change, the viewer's lines and the
// player's controls are set over it, and the keys that belong to the show are
// queued for the machine (the browser keeps the rest).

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
  // ?fast&from=torus&start-time=12:00:00 -> --fast --from=torus --start-time=12:00:00;
  // ?t=01:02.50 or #t=01:02.50 starts at that moment. The trace always goes
  // to the console.
  const args = [];
  const query = new URLSearchParams(location.search);
  const hashMoment = /^#t=([0-9:.]+)$/.exec(location.hash);
  if (hashMoment && !query.has('t')) query.set('t', hashMoment[1]);
  // (No destructuring here: emscripten's JS optimizer does not know it.)
  query.forEach(function (value, name) {
    if (name === 'drawing') return;  // the page's own: how the picture is drawn
    if (name === 'trace') args.push('--trace=/dev/stdout');
    else args.push(value === '' ? '--' + name : '--' + name + '=' + value);
  });
  Module.arguments = args;

  const $ = (id) => document.getElementById(id);
  const player = $('player'), stage = $('stage'), status = $('status'), message = $('message');
  let screen = $('screen');
  const intro = $('intro'), ended = $('ended'), bar = $('bar'), seek = $('seek'), progress = $('progress');
  const tip = $('tip'), time = $('time'), playButton = $('play'), speedChoice = $('speed'), toast = $('toast');
  const source = document.createElement('canvas');  // the frame itself, 1:1
  const kMaxSharpSide = 4096;  // (of the layout, only the place is used: the program scales sharp itself)
  // The show as the program describes it (sections, length), the picture on
  // the screen, how it is drawn, and what the viewer was last told.
  const state = {
    draws: 0, shownFrame: -1, exitStatus: null, picture: null, overlayText: '',
    paused: false, ended: false, speed: 4, show: null, keyWait: false, introShown: true, barShown: true,
    lastLink: '', look: query.get('look') === 'crt' ? 'crt' : 'sharp', drawing: 'canvas',
  };
  window.tarnwick = state;
  // The frame itself, unscaled, for a screenshot and the tests: put on its
  // canvas only when asked for.
  let sourceDrawn = false;
  Object.defineProperty(state, 'source', {
    get() {
      if (image && !sourceDrawn) {
        source.width = image.width;
        source.height = image.height;
        source.getContext('2d').putImageData(frameData(), 0, 0);
        sourceDrawn = true;
      }
      return source;
    },
  });

  let image = null;  // the frame's size: its pixels stay in the program's memory
  let fresh = false;  // a picture not drawn yet
  let frameNumber = -1;
  let layoutKey = '';
  let layout = null;

  Module.tarnwickTakeShow = function (show) {
    state.show = show;
    for (const section of show.sections) {
      const mark = document.createElement('div');
      mark.className = 'mark';
      mark.style.left = (100 * section[1] / show.frames) + '%';
      seek.appendChild(mark);
    }
    updateTime();
  };

  let framePointer = 0;
  Module.tarnwickTakeFrame = function (pointer, width, height, number, changed) {
    framePointer = pointer;
    if (changed) {
      if (!image || image.width !== width || image.height !== height) image = { width: width, height: height };
      fresh = true;
      sourceDrawn = false;
    }
    frameNumber = number;
  };
  function frameBytes() { return HEAPU8.subarray(framePointer, framePointer + image.width * image.height * 4); }
  function frameData() { return new ImageData(new Uint8ClampedArray(frameBytes()), image.width, image.height); }

  Module.tarnwickTakeOverlay = function (text) {
    status.textContent = text;
    state.overlayText = text;
    placeStatus();
  };

  // The viewer's events, in the order of the machine's ViewerEvent.
  const kPaused = 0, kResumed = 1, kSeeked = 2, kSpeed = 4, kAtEnd = 5;
  Module.tarnwickViewerEvent = function (kind, frame, quarters) {
    if (kind === kPaused) state.paused = true;
    if (kind === kResumed) state.paused = false;
    if (kind === kSeeked || kind === kResumed) state.ended = false;
    if (kind === kAtEnd) {
      state.ended = true;
      showBar();
    }
    state.speed = quarters;
    speedChoice.value = String(quarters);
    ended.hidden = !state.ended;
    const playing = !state.paused && !state.ended;
    playButton.innerHTML = playing ? '&#10073;&#10073;' : '&#9654;';
    playButton.setAttribute('aria-label', state.ended ? 'Play again' : playing ? 'Pause' : 'Play');
    if (!playing) showBar();
    updateMediaSession();
  };

  Module.tarnwickKeyWait = function (waiting) { state.keyWait = waiting; };

  function seconds(frame) { return state.show ? frame * state.show.refreshSeconds : 0; }
  // mm:ss, or mm:ss.hh rounded up: a refresh is longer than a hundredth, so
  // that time names the refresh itself.
  function clock(s, hundredths) {
    const h = hundredths ? Math.ceil(s * 100 - 1e-6) : Math.floor(s + 1e-9) * 100;
    const whole = Math.floor(h / 100);
    const text = String(Math.floor(whole / 60)).padStart(2, '0') + ':' + String(whole % 60).padStart(2, '0');
    return hundredths ? text + '.' + String(h % 100).padStart(2, '0') : text;
  }

  let timeShown = '';
  function updateTime() {
    if (!state.show) return;
    const frame = Math.max(0, state.shownFrame);
    const now = clock(seconds(frame), false), total = clock(seconds(state.show.frames), false);
    const text = now + ' / ' + total;
    if (text !== timeShown) {
      timeShown = text;
      time.textContent = text;
      seek.setAttribute('aria-valuenow', String(Math.floor(seconds(frame))));
      seek.setAttribute('aria-valuemax', String(Math.floor(seconds(state.show.frames))));
      seek.setAttribute('aria-valuetext', now + ' of ' + total);
    }
    updateProgress();
  }
  // The bar's progress only while the bar shows, and in steps it can show:
  // a change of style every refresh would lay out and paint the bar 70 times
  // a second.
  let progressShown = '';
  function updateProgress() {
    if (!state.show || !state.barShown) return;
    const width = (Math.round(1000 * Math.max(0, state.shownFrame) / state.show.frames) / 10) + '%';
    if (width !== progressShown) progress.style.width = progressShown = width;
  }

  // How the picture reaches the screen. Where the browser has a graphics
  // processor for the page, WebGL 2 draws it in one pass of a shader that
  // scales it sharp (and gives it the CRT look) from the frame itself. Else
  // a 2D canvas shows what the program draws (the same formulas, on the
  // CPU): the sharp picture, where a whole factor along an axis is left to
  // the browser's nearest-neighbour enlargement, which costs it next to
  // nothing; the CRT look at the picture's whole size. `?drawing=webgl` or
  // `?drawing=canvas` takes one way whatever the browser has.
  const kVertexShader = '#version 300 es\nvoid main(){gl_Position=vec4(vec2(gl_VertexID&1,gl_VertexID>>1)*4.-1.,0,1);}';
  // Along one axis output pixel i of `to` covers source pixels [i, i + 1) *
  // from / to: one of them, or two mixed by how much each covers (counted
  // in 1/to of a source pixel, in whole numbers as the program counts).
  // The CRT look: out = c + min(c, (1 - c) / Umax) * U, U the lift of this
  // screen row, column phase and channel.
  const kFragmentShader = `#version 300 es
precision highp float;precision highp int;
uniform sampler2D frame,lifts;uniform ivec2 size;uniform float maxLift;out vec4 colour;
vec2 tap(int i,int from,int to){
if(to<from)return vec2((2*i+1)*from/(2*to),1);
int start=i*from,first=start/to;
return vec2(first,first+1<from?float(min(start+from,(first+1)*to)-start)/float(from):1.);}
void main(){
ivec2 src=textureSize(frame,0),at=ivec2(gl_FragCoord.x,float(size.y)-gl_FragCoord.y);
vec2 x=tap(at.x,src.x,size.x),y=tap(at.y,src.y,size.y);
ivec2 f=ivec2(x.x,y.x),n=min(f+1,src-1);
vec4 top=mix(texelFetch(frame,ivec2(n.x,f.y),0),texelFetch(frame,f,0),x.y);
vec4 bottom=mix(texelFetch(frame,n,0),texelFetch(frame,ivec2(f.x,n.y),0),x.y);
vec3 c=mix(bottom,top,y.y).rgb;
if(maxLift>0.)c+=min(c,(1.-c)/maxLift)*texelFetch(lifts,ivec2(at.x%3,at.y),0).rgb;
colour=vec4(c,1);}`;

  function webglDrawing() {
    const wanted = query.get('drawing');
    if (wanted === 'canvas' || typeof WebGL2RenderingContext === 'undefined') return null;
    const canvas = document.createElement('canvas');
    // Without a graphics processor (a software one is "a major performance
    // caveat") the 2D canvas costs less, unless WebGL is asked for.
    const gl = canvas.getContext('webgl2', {
      alpha: false, antialias: false, depth: false, stencil: false, failIfMajorPerformanceCaveat: wanted !== 'webgl',
    });
    if (!gl) return null;
    // Chromium gives a software one without that caveat: known by its name.
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    state.renderer = renderer;
    if (wanted !== 'webgl' && /SwiftShader|llvmpipe|softpipe|software/i.test(renderer)) {
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return null;
    }
    const program = gl.createProgram();
    for (const kind of [gl.VERTEX_SHADER, gl.FRAGMENT_SHADER]) {
      const shader = gl.createShader(kind);
      gl.shaderSource(shader, kind === gl.VERTEX_SHADER ? kVertexShader : kFragmentShader);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      console.warn('WebGL: ' + gl.getProgramInfoLog(program));
      return null;
    }
    gl.useProgram(program);
    const texture = (unit, name) => {
      const t = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, t);
      for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
      gl.uniform1i(gl.getUniformLocation(program, name), unit);
    };
    texture(1, 'lifts');
    texture(0, 'frame');
    const size = gl.getUniformLocation(program, 'size'), maxLift = gl.getUniformLocation(program, 'maxLift');
    let liftsFor = '';
    canvas.id = 'screen';
    screen.replaceWith(canvas);
    screen = canvas;
    return {
      draw(width, height, crt) {
        if (screen.width !== width || screen.height !== height) {
          screen.width = width;
          screen.height = height;
          gl.viewport(0, 0, width, height);
        }
        gl.uniform2i(size, width, height);
        if (fresh) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, image.width, image.height, 0, gl.RGBA, gl.UNSIGNED_BYTE, frameBytes());
        const key = width + 'x' + height + ':' + image.width;
        if (crt && liftsFor !== key) {
          const at = Module._PageCrtLifts(width, height, image.width, image.height);
          const lifts = new Float32Array(HEAPU8.buffer, at, 1 + 12 * height);
          gl.activeTexture(gl.TEXTURE1);
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, 3, height, 0, gl.RGBA, gl.FLOAT, lifts.subarray(1));
          gl.activeTexture(gl.TEXTURE0);
          gl.uniform1f(maxLift, lifts[0]);
          liftsFor = key;
        }
        if (!crt) {
          gl.uniform1f(maxLift, 0);
          liftsFor = '';
        }
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
    };
  }

  function canvasDrawing() {
    return {
      draw(width, height, crt) {
        const w = !crt && width % image.width === 0 ? image.width : width;
        const h = !crt && height % image.height === 0 ? image.height : height;
        if (screen.width !== w || screen.height !== h) {
          screen.width = w;
          screen.height = h;
        }
        // Straight from the program's memory: a view, not a copy.
        screen.getContext('2d').putImageData(sharpPicture(w, h, crt), 0, 0);
      },
    };
  }

  let drawing = webglDrawing();
  if (drawing) state.drawing = 'webgl';
  else drawing = canvasDrawing();

  // The picture, drawn only when it, the look or the screen's size changed.
  function draw() {
    requestAnimationFrame(draw);
    if (frameNumber !== state.shownFrame) {
      state.shownFrame = frameNumber;
      updateTime();
    }
    if (!image) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(stage.clientWidth * ratio));
    const height = Math.max(1, Math.round(stage.clientHeight * ratio));
    const key = width + 'x' + height + ':' + image.width + ':' + ratio + ':' + state.look;
    if (!fresh && key === layoutKey) return;
    if (key !== layoutKey) {
      const at = Module._PictureLayout(width, height, image.width === 320 ? 0 : 1, kMaxSharpSide) >> 2;
      layout = Array.from(HEAP32.subarray(at, at + 6));
      state.picture = { x: layout[0], y: layout[1], width: layout[2], height: layout[3] };
      screen.style.left = (layout[0] / ratio) + 'px';
      screen.style.top = (layout[1] / ratio) + 'px';
      screen.style.width = (layout[2] / ratio) + 'px';
      screen.style.height = (layout[3] / ratio) + 'px';
      layoutKey = key;
      placeStatus();
    }
    drawing.draw(layout[2], layout[3], state.look === 'crt');
    fresh = false;
    state.draws++;
    if (state.introShown && !introTimer) introTimer = setTimeout(hideIntro, 2000);
  }
  requestAnimationFrame(draw);

  // The frame scaled sharp to w x h by the program, in the CRT look if asked.
  function sharpPicture(w, h, crt) {
    const at = Module._PageSharpPicture(framePointer, image.width, image.height, w, h, crt ? 1 : 0);
    return new ImageData(new Uint8ClampedArray(HEAPU8.buffer, at, w * h * 4), w, h);
  }
  // For the tests: what the 2D canvas holds, or the picture as the screen
  // shows it at its whole size.
  state.sharpPicture = (w, h, crt) => sharpPicture(w || screen.width, h || screen.height,
    w ? crt : state.look === 'crt').data.slice();
  state.setLook = setLook;

  function setLook(look) {
    state.look = look;
    lookButton.setAttribute('aria-pressed', String(look === 'crt'));
  }

  // The viewer's lines along the bottom of the picture, in type at the
  // screen's own resolution: the status line fits the picture's width where
  // it can, never smaller than 12 CSS px. A monospace character is taken as
  // 0.62 of the type's size (most are 0.6), the box's padding as 0.6.
  const kCharWidth = 0.62, kPadding = 0.6, kMinType = 12, kMaxType = 20;
  function pictureWidthCss() { return state.picture.width / (window.devicePixelRatio || 1); }
  // Where even the smallest type leaves the line too long, the program
  // shortens it to this many characters, as it does for a terminal.
  Module.tarnwickOverlayColumns = function () {
    if (!state.picture) return 0;
    return Math.max(1, Math.floor((pictureWidthCss() - kPadding * kMinType) / (kCharWidth * kMinType)));
  };
  function placeStatus() {
    if (!state.picture) return;
    const ratio = window.devicePixelRatio || 1;
    const p = state.picture;
    const longest = state.overlayText.split('\n').reduce((n, line) => Math.max(n, line.length), 1);
    const size = Math.max(kMinType, Math.min(kMaxType, pictureWidthCss() / (longest * kCharWidth + kPadding)));
    status.style.fontSize = size.toFixed(1) + 'px';
    status.style.left = (p.x / ratio) + 'px';
    status.style.maxWidth = (p.width / ratio) + 'px';
    status.style.boxSizing = 'border-box';
    // Above the bar where the bar lies over the picture.
    const under = stage.clientHeight - (p.y + p.height) / ratio;
    const barOver = state.barShown && bar.offsetTop < stage.clientHeight ? stage.clientHeight - bar.offsetTop : 0;
    status.style.bottom = Math.max(under, barOver) + 'px';
  }

  // The first view: what this is and how to drive it, over the black the
  // opening fades up from; it goes on its own once the show is under way.
  let introTimer = null;
  function hideIntro() {
    if (!state.introShown) return;
    state.introShown = false;
    intro.classList.add('gone');
    intro.setAttribute('aria-hidden', 'true');
  }
  $('start').addEventListener('click', (event) => {
    event.stopPropagation();
    hideIntro();
    setFullscreen(true);
  });

  // The bar comes with the pointer and goes after a still moment, unless it
  // is needed: paused, at the end, or in use.
  const kBarShownMs = 2500;
  let barTimer = null;
  let pointerOnBar = false;
  function showBar() {
    bar.classList.remove('hidden');
    if (!state.barShown) {
      state.barShown = true;
      updateProgress();
      placeStatus();
    }
    clearTimeout(barTimer);
    barTimer = setTimeout(hideBar, kBarShownMs);
  }
  function hideBar() {
    if (state.paused || state.ended || pointerOnBar || bar.contains(document.activeElement)) {
      barTimer = setTimeout(hideBar, kBarShownMs);
      return;
    }
    bar.classList.add('hidden');
    state.barShown = false;
    placeStatus();
  }
  showBar();
  player.addEventListener('pointermove', showBar);
  player.addEventListener('pointerdown', showBar);
  bar.addEventListener('pointerenter', () => { pointerOnBar = true; });
  bar.addEventListener('pointerleave', () => { pointerOnBar = false; });
  bar.addEventListener('focusin', showBar);

  // Keys as the PC's BIOS gives them: a character, or NUL and a scan code
  // (0x100 + code here).
  const kScanCodes = {
    F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  const kControlKeys = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };
  const kSpace = 0x20, kHelp = 0x3F, kHome = 0x100 + 0x47, kLeft = 0x100 + 0x4B, kRight = 0x100 + 0x4D;
  const keys = [];
  Module.tarnwickNextKey = function () { return keys.length ? keys.shift() : -1; };
  function type(key) { if (keys.length < 16) keys.push(key); }

  function pcKey(event) {
    if (event.key in kControlKeys) return kControlKeys[event.key];
    if (event.key in kScanCodes) return 0x100 + kScanCodes[event.key];
    if (event.key.length === 1) {
      const code = event.key.charCodeAt(0);
      if (event.ctrlKey && /^[a-z]$/i.test(event.key)) return (code | 0x20) - 0x60;  // Ctrl+A = 1
      if (code >= 0x20 && code < 0x7F && !event.ctrlKey && !event.altKey && !event.metaKey) return code;
    }
    return -1;
  }

  function helpShown() { return state.overlayText.indexOf('\n') >= 0; }

  // Only the keys the show uses are taken from the browser: the viewer's
  // (its one table says which), and any key while the show waits for one.
  // Reload, the address bar, the developer tools and Tab stay the browser's.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F11' || (event.key === 'Enter' && event.altKey)) {
      event.preventDefault();
      if (!event.repeat) setFullscreen(!document.fullscreenElement);
      return;
    }
    const onControl = event.target instanceof Element && event.target.closest('button, select') !== null;
    if (state.keyWait) {
      if (event.ctrlKey || event.metaKey || /^F\d+$/.test(event.key)) return;
      const key = pcKey(event);
      if (key === -1) return;
      event.preventDefault();
      type(key);
      return;
    }
    // Esc leaves fullscreen (the browser's own) or closes the keys; a page's
    // show never ends on it.
    if (event.key === 'Escape') {
      if (helpShown()) {
        event.preventDefault();
        type(kHelp);
      }
      return;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    // A button or the speed's list of the bar answers Space and Enter itself.
    if (onControl && (event.key === ' ' || event.key === 'Enter' || event.key.startsWith('Arrow'))) return;
    if (event.key === 's') {
      event.preventDefault();
      saveScreenshot();
      return;
    }
    const key = pcKey(event);
    if (key === -1 || !Module._IsViewerKey || !Module._IsViewerKey(key)) return;
    event.preventDefault();
    if (state.introShown) hideIntro();
    type(state.ended && key === kSpace ? kHome : key);
  });

  // A tap or a click pauses; a double one is fullscreen, or with a finger on
  // the left or right third 5 s back or on. A single one waits to see.
  const kDoubleTapMs = 300;
  let tapTimer = null;
  let lastTap = 0;
  let pointerType = 'mouse';
  stage.addEventListener('pointerdown', (event) => { pointerType = event.pointerType; });
  stage.addEventListener('click', (event) => {
    if (event.target.closest('button')) return;
    const now = performance.now();
    if (event.detail >= 2 || (tapTimer !== null && now - lastTap < kDoubleTapMs)) {
      clearTimeout(tapTimer);
      tapTimer = null;
      const third = (event.clientX - stage.getBoundingClientRect().left) / stage.clientWidth;
      if (pointerType === 'touch' && third < 1 / 3) type(kLeft);
      else if (pointerType === 'touch' && third > 2 / 3) type(kRight);
      else setFullscreen(!document.fullscreenElement);
      return;
    }
    lastTap = now;
    tapTimer = setTimeout(() => {
      tapTimer = null;
      hideIntro();
      playPause();
    }, kDoubleTapMs);
  });

  function playPause() { type(state.ended ? kHome : kSpace); }
  playButton.addEventListener('click', playPause);
  $('again').addEventListener('click', () => type(kHome));
  $('keys').addEventListener('click', () => type(kHelp));
  $('shot').addEventListener('click', saveScreenshot);
  $('link').addEventListener('click', copyLink);
  $('full').addEventListener('click', () => setFullscreen(!document.fullscreenElement));
  const lookButton = $('look');
  lookButton.addEventListener('click', () => setLook(state.look === 'crt' ? 'sharp' : 'crt'));
  setLook(state.look);
  speedChoice.addEventListener('change', () => setSpeed(Number(speedChoice.value)));

  function seekTo(frame) {
    if (!state.show || !Module._PageRequest) return;
    Module._PageRequest(0, Math.max(0, Math.min(state.show.frames - 1, Math.round(frame))));
  }
  function setSpeed(quarters) { if (Module._PageRequest) Module._PageRequest(1, quarters); }

  // The seek bar: a click or a drag goes to that moment; near a section's
  // mark, to the section's first frame. The name shows on hover and touch.
  const kSnapPx = 8;
  function frameAt(clientX) {
    const box = seek.getBoundingClientRect();
    const x = Math.max(0, Math.min(box.width, clientX - box.left));
    let frame = Math.round(x / box.width * state.show.frames);
    let section = null;
    for (const s of state.show.sections) {
      if (s[1] <= frame) section = s;
      if (Math.abs(s[1] / state.show.frames * box.width - x) <= kSnapPx) {
        frame = s[1];
        section = s;
        break;
      }
    }
    return { frame: frame, section: section, x: x };
  }
  function showTip(clientX) {
    if (!state.show) return null;
    const at = frameAt(clientX);
    tip.textContent = (at.section ? at.section[0] + '  ' : '') + clock(seconds(at.frame), false);
    tip.style.left = at.x + 'px';
    tip.hidden = false;
    return at;
  }
  let dragging = false;
  let lastScrub = 0;
  seek.addEventListener('pointerdown', (event) => {
    if (!state.show) return;
    dragging = true;
    seek.setPointerCapture(event.pointerId);
    showTip(event.clientX);
    event.preventDefault();
  });
  seek.addEventListener('pointermove', (event) => {
    const at = showTip(event.clientX);
    // Scrubbing: every seek back replays the machine, so not every move.
    if (dragging && at && performance.now() - lastScrub > 150) {
      lastScrub = performance.now();
      seekTo(at.frame);
    }
  });
  seek.addEventListener('pointerup', (event) => {
    if (!dragging) return;
    dragging = false;
    const at = showTip(event.clientX);
    if (at) seekTo(at.frame);
    if (event.pointerType !== 'mouse') setTimeout(() => { tip.hidden = true; }, 1200);
  });
  seek.addEventListener('pointerleave', () => { if (!dragging) tip.hidden = true; });
  seek.addEventListener('keydown', (event) => {
    if (!state.show) return;
    const step = event.key === 'ArrowRight' || event.key === 'ArrowUp' ? 1
      : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    type(step > 0 ? kRight : kLeft);
  });

  function setFullscreen(on) {
    if (on && !document.fullscreenElement) document.documentElement.requestFullscreen().catch(() => {});
    if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }
  document.addEventListener('fullscreenchange', () => {
    $('full').setAttribute('aria-label', document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen');
  });

  // The address of this moment: the page's own, its options kept, with t=.
  function linkHere() {
    const options = new URLSearchParams(location.search);
    options.delete('t');
    options.delete('look');
    if (state.look === 'crt') options.set('look', 'crt');
    options.set('t', clock(seconds(Math.max(0, state.shownFrame)), true));
    return location.origin + location.pathname + '?' + options.toString().replace(/%3A/g, ':');
  }
  function say(text) {
    toast.textContent = text;
    setTimeout(() => { if (toast.textContent === text) toast.textContent = ''; }, 2500);
  }
  function copyLink() {
    const link = linkHere();
    state.lastLink = link;
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject(new Error('no clipboard'));
    copied.then(() => say('Link copied: ' + link), () => say(link));
  }

  // The sharp 4:3 picture, scaled as the window's screenshot is, 1280 wide
  // (960 for the text screen), as a PNG download.
  function saveScreenshot() {
    if (!image) return;
    const square = /square-pixels/.test(location.search);
    const factor = Math.max(1, Math.floor(1280 / (image.width === 320 ? 320 : 720)));
    const w = (image.width === 320 ? 320 : 720) * factor;
    const h = square && image.width === 320 ? 200 * factor : w * 3 / 4;
    const shot = document.createElement('canvas');
    shot.width = w;
    shot.height = h;
    shot.getContext('2d').putImageData(sharpPicture(w, h, false), 0, 0);
    shot.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'tarnwick2d-shot-' + clock(seconds(Math.max(0, state.shownFrame)), true).replace(/[:.]/g, '-') + '.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }, 'image/png');
  }

  // The keyboard's media keys and a phone's lock screen.
  function updateMediaSession() {
    if (!('mediaSession' in navigator) || !state.show) return;
    navigator.mediaSession.playbackState = state.paused || state.ended ? 'paused' : 'playing';
    try {
      navigator.mediaSession.setPositionState({
        duration: seconds(state.show.frames), playbackRate: state.speed / 4,
        position: Math.min(seconds(state.show.frames), seconds(Math.max(0, state.shownFrame))),
      });
    } catch (e) { /* not every browser has it */ }
  }
  if ('mediaSession' in navigator && typeof MediaMetadata === 'function') {
    navigator.mediaSession.metadata = new MediaMetadata({ title: 'Tarnwick 2D', artist: 'Morvex' });
    const handlers = {
      play: () => { if (state.paused || state.ended) playPause(); },
      pause: () => { if (!state.paused && !state.ended) playPause(); },
      seekbackward: () => type(kLeft),
      seekforward: () => type(kRight),
      previoustrack: () => type(0x100 + 0x49),
      nexttrack: () => type(0x100 + 0x51),
      seekto: (details) => seekTo(details.seekTime / state.show.refreshSeconds),
    };
    for (const name in handlers) {
      try { navigator.mediaSession.setActionHandler(name, handlers[name]); } catch (e) { /* unknown action */ }
    }
  }

  // A hidden tab pauses the show, and showing it again resumes where it was.
  let pausedForHiding = false;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && !state.paused && !state.ended && state.exitStatus === null) {
      pausedForHiding = true;
      type(kSpace);
    } else if (!document.hidden && pausedForHiding) {
      pausedForHiding = false;
      if (state.paused) type(kSpace);
    }
  });

  window.addEventListener('resize', placeStatus);

  // Offline and installable when served: the service worker keeps the page's
  // files. The single file, maybe opened from disk, needs none of it.
  if (!Module.tarnwickEmbedded && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((error) => console.warn('service worker: ' + error));
    });
  }

  Module.tarnwickShowText = function (text) { message.textContent = text; };
  // A fault of the page itself (not of the show): said, and an end all the same.
  Module.onAbort = function (what) {
    message.textContent = 'tarnwick2d: the page stopped: ' + what;
    Module.tarnwickShowEnded('aborted');
  };
  Module.tarnwickShowEnded = function (status) {
    state.exitStatus = status;
    document.body.dataset.exitStatus = String(status);
    hideIntro();
  };
})();
