'use strict';
// The window's behaviour in the page: pages, keys, the pause, the menu and the message box, the
// transcript list, and the session kept for the tab across a reload. Every transcript line, the
// text rules and the draws come from the engine compiled to WebAssembly; this script only moves
// bytes between it, the page and the tab's storage.
(() => {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');
  const root = document.documentElement;

  const entrada = $('entrada');
  const terapeuta = $('terapeuta');
  const nome = $('nome');
  const Button1 = $('Button1');
  const chat = $('chat');
  const rows = $('chat-rows');
  const news = $('chat-news');
  const Dizer = $('Dizer');
  const input = $('input');
  const PopupMenu1 = $('PopupMenu1');
  const Salvardilogo1 = $('Salvardilogo1');
  const dialog = $('MessageDlg');
  const notice = $('notice');

  const kRowHeight = 13; // the window's rows
  const kLongPressMs = 500;
  const kPressSlop = 10; // CSS pixels a finger may drift during a long press
  const kFingerClearance = 24; // CSS pixels between a finger and the menu it opened
  // A row of the window never shows more characters than the list has pixels, and a few more
  // for marks; a wrapped row shows a line up to this many (the saved file keeps it whole).
  const kWindowCharacters = 553 + 16;
  const kWrappedCharacters = 4096;
  const kWhole = 0xFFFFFFFF;
  const kNewsKept = 3; // lines left in the screen readers' region once they have been read
  const apple = /^(Mac|iP)/.test(navigator.platform);

  const phoneLayout = () => root.dataset.layout === 'phone';

  // --- The engine, spoken to in bytes: UTF-8 in, UTF-8 or Windows-1252 out. -------------------

  class EngineError extends Error {}

  function engineOf(module) {
    const put = (text) => {
      const bytes = encoder.encode(text);
      const at = module._divanel_buffer(bytes.length);
      module.HEAPU8.set(bytes, at);
      return bytes.length;
    };
    const result = () => {
      const at = module._divanel_result();
      return module.HEAPU8.slice(at, at + module._divanel_result_size());
    };
    const text = () => decoder.decode(result());
    const check = (status) => {
      if (status === -1) {
        throw new EngineError(text());
      }
      return status;
    };
    const accepted = (status) => check(status) === 0;
    return {
      seed(values) {
        for (const value of values) {
          module._divanel_seed_value(put(value));
        }
        return check(module._divanel_seed_apply()) === 1;
      },
      // The pause the address asks for, or null when it is no pause.
      pause(value) {
        const ms = check(module._divanel_pause(put(value)));
        return ms >= 0 ? ms : null;
      },
      // null when the session started; else what to tell the user.
      start(name) {
        return check(module._divanel_start(put(name))) === 1 ? text() : null;
      },
      say: (line) => check(module._divanel_say(put(line))),
      reply: () => check(module._divanel_reply()),
      pending() {
        const rule = check(module._divanel_pending());
        return { reply: text(), rule };
      },
      count: () => module._divanel_count(),
      line(index, characters) {
        check(module._divanel_line(index, characters));
        return text();
      },
      // The rule that decided the reply on that line, or null.
      rule(index) {
        const rule = check(module._divanel_rule(index));
        return rule >= 0 ? rule : null;
      },
      name() {
        check(module._divanel_name());
        return text();
      },
      draws() {
        check(module._divanel_draws());
        return text();
      },
      file() {
        check(module._divanel_file());
        return result();
      },
      cut(line) {
        check(module._divanel_cut(put(line)));
        return text();
      },
      reset: () => module._divanel_reset(),
      resumeName: (name) => accepted(module._divanel_resume_name(put(name))),
      resumeLine: (line, rule) => accepted(module._divanel_resume_line(put(line), rule ?? -2)),
      resumePending: (reply, rule) => accepted(module._divanel_resume_pending(put(reply), rule)),
      resumeDraws: (state) => accepted(module._divanel_resume_draws(put(state))),
    };
  }

  let engine = null;

  // --- The message box: modal, like the desktop's, with its one OK button. --------------------

  function MessageDlg(caption, message, kind) {
    $('MessageDlg-caption').textContent = caption;
    $('MessageDlg-text').textContent = message;
    dialog.className = kind;
    dialog.showModal();
    $('MessageDlg-ok').focus();
  }
  $('MessageDlg-ok').addEventListener('click', () => dialog.close());
  // A click on the box or behind it leaves the focus on its button.
  dialog.addEventListener('mousedown', (event) => {
    if (event.target !== $('MessageDlg-ok')) {
      event.preventDefault();
    }
  });

  // A failure inside a handler ends that handler and is shown; the page goes on.
  function handler(body) {
    return (...args) => {
      try {
        body(...args);
      } catch (error) {
        MessageDlg('Divanel', error instanceof Error ? error.message : String(error), 'error');
      }
    };
  }

  // What the page has to say about its address or the tab, under the window (or above the
  // phone layout), one line each.
  const notices = new Map();
  function tell(topic, message) {
    notices.set(topic, message);
    notice.textContent = [...notices.values()].join('\n');
  }

  // --- The transcript list. ---------------------------------------------------------------------
  // The lines are the engine's. Only the rows in view, and a few either side, are in the
  // document; the others are the room they take (the padding of #chat-rows), so a turn costs as
  // little at the ten-thousandth line as at the first. A row of the window is 13 pixels, cut at
  // the right edge; a row of the phone layout is as tall as its text, wrapped, measured once it is
  // shown (until then, it is taken to be as tall as a row of one line).

  const kOverscan = 8;

  const list = {
    count: 0,
    heights: new Float64Array(256),
    measured: new Uint8Array(256),
    tops: new Float64Array(257), // tops[i]: where row i begins, right for i up to topsUpTo
    topsUpTo: 0,
    first: 0, // the row that is the first child of #chat-rows
    guess: kRowHeight, // the height a row is taken to have until it is measured
    guessed: false, // the phone layout's guess is a row of one line, measured
    following: true, // the list shows its end, and keeps showing it as it grows or shrinks
    width: -1, // the width the rows were measured at
  };

  function grow(array, size) {
    const bigger = new array.constructor(size);
    bigger.set(array);
    return bigger;
  }

  // The height of a row of one line in the phone layout, or 0 while the list is not laid out.
  function oneLineRow() {
    const probe = document.createElement('div');
    probe.textContent = 'M';
    probe.style.cssText = 'position: absolute; visibility: hidden; left: 0; right: 0';
    rows.append(probe);
    const height = probe.getBoundingClientRect().height;
    probe.remove();
    return height;
  }

  function learnGuess() {
    if (!list.guessed && phoneLayout()) {
      const height = oneLineRow();
      if (height > 0) {
        list.guess = height;
        list.guessed = true;
        for (let i = 0; i < list.count; ++i) {
          if (!list.measured[i]) {
            list.heights[i] = height;
          }
        }
        list.topsUpTo = 0;
      }
    }
  }

  function addRows(count) {
    if (count > list.heights.length) {
      const size = Math.max(count, 2 * list.heights.length);
      list.heights = grow(list.heights, size);
      list.measured = grow(list.measured, size);
      list.tops = grow(list.tops, size + 1);
    }
    const fixed = !phoneLayout();
    learnGuess();
    list.heights.fill(list.guess, list.count, count);
    list.measured.fill(fixed ? 1 : 0, list.count, count);
    list.count = count;
  }

  function rowTop(index) {
    const { tops, heights } = list;
    for (let i = list.topsUpTo; i < index; ++i) {
      tops[i + 1] = tops[i] + heights[i];
    }
    list.topsUpTo = Math.max(list.topsUpTo, index);
    return tops[index];
  }

  const listHeight = () => rowTop(list.count);

  // The row at that height of the list (the last one below its end).
  function rowAt(y) {
    listHeight();
    let low = 0;
    let high = list.count - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (list.tops[middle] <= y) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  function setHeight(index, height) {
    if (list.heights[index] !== height) {
      list.heights[index] = height;
      list.topsUpTo = Math.min(list.topsUpTo, index);
      return true;
    }
    return false;
  }

  const rowElement = (index) => (index >= list.first && index < list.first + rows.childElementCount
    ? rows.children[index - list.first] : null);

  // The chosen line, or -1 while none is; the focus frame is on it, or on the newest line.
  let current = -1;
  const caretRow = () => (current >= 0 ? current : list.count - 1);

  function makeRow(index) {
    const row = document.createElement('div');
    row.id = `chat-row-${index}`;
    row.setAttribute('role', 'option');
    row.setAttribute('aria-posinset', String(index + 1));
    row.setAttribute('aria-setsize', String(list.count));
    // The greeting comes first, then each line said and its reply: the user's lines are odd.
    if (index % 2 === 1) {
      row.className = 'own';
    }
    if (index === current) {
      row.classList.add('current');
      row.setAttribute('aria-selected', 'true');
    }
    if (index === caretRow()) {
      row.classList.add('caret');
    }
    row.textContent = engine.line(index, phoneLayout() ? kWrappedCharacters : kWindowCharacters);
    const rule = engine.rule(index);
    if (rule !== null) {
      row.dataset.rule = rule; // which rule answered, for whoever inspects
    }
    return row;
  }

  function rowsFrom(first, last) {
    const fragment = document.createDocumentFragment();
    for (let i = first; i <= last; ++i) {
      fragment.append(makeRow(i));
    }
    return fragment;
  }

  // Makes rows first to last, and only those, the children of #chat-rows.
  function placeRows(first, last) {
    const have = rows.childElementCount;
    let from = list.first;
    let to = from + have - 1;
    if (have === 0 || last < from || first > to) {
      rows.replaceChildren(rowsFrom(first, last));
      list.first = first;
      return;
    }
    for (; from < first; ++from) {
      rows.firstElementChild.remove();
    }
    for (; to > last; --to) {
      rows.lastElementChild.remove();
    }
    if (first < from) {
      rows.prepend(rowsFrom(first, from - 1));
    }
    if (last > to) {
      rows.append(rowsFrom(to + 1, last));
    }
    list.first = first;
  }

  // Measures the rows in the document that have not been (the phone layout's), all in one
  // reading of the layout. Whether any row's height changed.
  function measureRows() {
    if (chat.offsetWidth === 0) {
      return false; // its page is hidden: nothing is laid out
    }
    learnGuess();
    let changed = false;
    const shown = rows.children;
    for (let i = 0; i < shown.length; ++i) {
      const index = list.first + i;
      if (!list.measured[index]) {
        list.measured[index] = 1;
        changed = setHeight(index, shown[i].getBoundingClientRect().height) || changed;
      }
    }
    return changed;
  }

  const bottomScroll = () => Math.max(0, chat.scrollHeight - chat.clientHeight);
  const atEnd = () => chat.scrollTop >= bottomScroll() - 1;

  // Puts in the document the rows that the list's scroll position shows, keeping in view what
  // was in view while rows are measured: the end, when it was showing, else the top row.
  function render() {
    if (list.count === 0) {
      rows.replaceChildren();
      return;
    }
    for (let pass = 0; pass < 4; ++pass) {
      const top = chat.scrollTop;
      const anchor = rowAt(top);
      const offset = top - rowTop(anchor);
      const first = Math.max(0, anchor - kOverscan);
      const last = Math.min(list.count - 1, rowAt(top + chat.clientHeight) + kOverscan);
      placeRows(first, last);
      const changed = measureRows();
      rows.style.setProperty('--rows-before', `${rowTop(first)}px`);
      rows.style.setProperty('--rows-after', `${listHeight() - rowTop(last + 1)}px`);
      if (!changed) {
        break;
      }
      chat.scrollTop = list.following ? bottomScroll() : rowTop(anchor) + offset;
    }
    placeCaret();
  }

  function placeCaret() {
    const caret = rowElement(caretRow());
    for (const row of rows.querySelectorAll('.caret')) {
      if (row !== caret) {
        row.classList.remove('caret');
      }
    }
    caret?.classList.add('caret');
    if (caret) {
      chat.setAttribute('aria-activedescendant', caret.id);
    } else {
      chat.removeAttribute('aria-activedescendant');
    }
  }

  // The screen readers' region hears each new line once, as it comes; the list itself is not
  // a live region, so rows coming into view as it scrolls are not read out.
  function announce(first, last) {
    for (let i = first; i <= last; ++i) {
      const line = document.createElement('div');
      line.textContent = engine.line(i, kWrappedCharacters);
      news.append(line);
    }
    while (news.childElementCount > kNewsKept) {
      news.firstElementChild.remove();
    }
  }

  function showNewLines({ heard = true } = {}) {
    const before = list.count;
    const count = engine.count();
    if (count === before) {
      return;
    }
    addRows(count);
    for (const row of rows.children) {
      row.setAttribute('aria-setsize', String(count));
    }
    if (heard) {
      announce(before, count - 1);
    }
    render();
  }

  const visibleRows = () => Math.max(1, Math.floor(chat.clientHeight / kRowHeight));

  function scrollTo(y) {
    chat.scrollTop = y;
    list.following = atEnd();
    render();
  }

  // Scrolls so the line of that index is at the top, as far as the list can scroll.
  function setTopIndex(index) {
    scrollTo(rowTop(Math.max(0, Math.min(index, list.count - 1))));
    // A row measured on the way may have moved the line; once more from where it is now.
    scrollTo(rowTop(Math.max(0, Math.min(index, list.count - 1))));
  }

  const topIndex = () => rowAt(chat.scrollTop);

  // Brings the row into view: in the window's list by whole rows, as the desktop's does; in
  // the phone layout, just far enough.
  function reveal(row) {
    if (!phoneLayout()) {
      if (row < topIndex()) {
        setTopIndex(row);
      } else if (row >= topIndex() + visibleRows()) {
        setTopIndex(row - visibleRows() + 1);
      }
      return;
    }
    const top = rowTop(row);
    const bottom = rowTop(row + 1);
    if (top < chat.scrollTop) {
      scrollTo(top);
    } else if (bottom > chat.scrollTop + chat.clientHeight) {
      scrollTo(Math.min(top, bottom - chat.clientHeight));
    }
  }

  function setCurrent(row) {
    if (list.count === 0) {
      return;
    }
    const previous = rowElement(current);
    previous?.classList.remove('current');
    previous?.removeAttribute('aria-selected');
    current = Math.min(Math.max(row, 0), list.count - 1);
    reveal(current);
    const chosen = rowElement(current);
    chosen?.classList.add('current');
    chosen?.setAttribute('aria-selected', 'true');
    placeCaret();
  }

  // The rows a page up or down goes past: those that fit in the list's height, from the row
  // with the frame (at least one).
  function pageFrom(row, step) {
    const height = chat.clientHeight;
    if (step > 0) {
      const limit = rowTop(row) + height;
      let to = row;
      while (to + 1 < list.count && rowTop(to + 2) <= limit) {
        ++to;
      }
      return Math.max(to, Math.min(row + 1, list.count - 1));
    }
    const limit = rowTop(row + 1) - height;
    let to = row;
    while (to > 0 && rowTop(to - 1) >= limit) {
      --to;
    }
    return Math.min(to, Math.max(row - 1, 0));
  }

  chat.addEventListener('scroll', () => {
    list.following = atEnd();
    render();
  }, { passive: true });

  // A new width wraps the rows anew (the phone layout), and a new height shows more or fewer of
  // them; the end stays in view if it was, else the top row stays at the top.
  new ResizeObserver(() => {
    if (list.count === 0) {
      return;
    }
    const anchor = topIndex();
    const offset = chat.scrollTop - rowTop(anchor);
    const following = list.following;
    if (phoneLayout() && chat.clientWidth !== list.width && chat.clientWidth > 0) {
      list.width = chat.clientWidth;
      list.measured.fill(0, 0, list.count);
    }
    render();
    chat.scrollTop = following ? bottomScroll() : rowTop(anchor) + offset;
    list.following = following;
    render();
  }).observe(chat);

  // The other layout: every row's height is known again (the window's) or to be measured (the
  // phone layout's, taken to be one line until then).
  document.addEventListener('divanel-layout', () => {
    const following = list.following;
    const anchor = list.count > 0 ? topIndex() : 0;
    rows.replaceChildren();
    list.first = 0;
    list.width = -1;
    list.guess = kRowHeight;
    list.guessed = false;
    list.heights.fill(kRowHeight, 0, list.count);
    list.measured.fill(phoneLayout() ? 0 : 1, 0, list.count);
    list.topsUpTo = 0;
    learnGuess();
    if (list.count > 0 && engine !== null) {
      chat.scrollTop = following ? listHeight() : rowTop(anchor);
      list.following = following;
      render();
    }
  });

  chat.addEventListener('mousedown', (event) => {
    if (event.button === 0 && event.target.parentElement === rows) {
      setCurrent(list.first + Array.prototype.indexOf.call(rows.children, event.target));
    }
  });

  chat.addEventListener('keydown', (event) => {
    if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const from = caretRow();
    const fixed = !phoneLayout();
    const moves = {
      ArrowUp: () => from - 1,
      ArrowDown: () => from + 1,
      PageUp: () => (fixed ? from - visibleRows() + 1 : pageFrom(from, -1)),
      PageDown: () => (fixed ? from + visibleRows() - 1 : pageFrom(from, 1)),
      Home: () => 0,
      End: () => list.count - 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      setCurrent(moves[event.key]());
    }
  });

  // --- The transcript's context menu: right click, the menu key or Shift+F10. -----------------

  function menuOpen() {
    return !PopupMenu1.hidden;
  }

  // Opens the menu with its corner at (x, y), inside what the screen shows. Opened by a finger,
  // it is a finger's size and opens above the finger (or below it, where there is no room), so
  // neither the finger nor its lifting is on the item.
  function openMenu(x, y, { touch = false } = {}) {
    PopupMenu1.classList.toggle('touch', touch);
    PopupMenu1.hidden = false;
    const width = PopupMenu1.offsetWidth;
    const height = PopupMenu1.offsetHeight;
    const view = window.visualViewport;
    const left = view ? view.offsetLeft : 0;
    const top = view ? view.offsetTop : 0;
    const right = left + (view ? view.width : window.innerWidth);
    const bottom = top + (view ? view.height : window.innerHeight);
    let at = y;
    if (touch) {
      at = y - kFingerClearance - height >= top ? y - kFingerClearance - height : y + kFingerClearance;
      x -= width / 2;
    }
    PopupMenu1.style.left = `${Math.max(left, Math.min(x, right - width))}px`;
    PopupMenu1.style.top = `${Math.max(top, Math.min(at, bottom - height))}px`;
    viewWhenOpened = viewSize();
    Salvardilogo1.focus();
  }

  function closeMenu() {
    if (menuOpen()) {
      PopupMenu1.hidden = true;
      chat.focus();
    }
  }

  // The menu was placed for the screen as it was: a turn of the phone, a new size of the window
  // or a zoom closes it. Only the visible part growing back as an on-screen keyboard goes away
  // leaves it open, where it is, still in view.
  let viewWhenOpened = null;
  function viewSize() {
    const view = window.visualViewport;
    return {
      width: innerWidth,
      height: innerHeight,
      visibleWidth: view?.width ?? innerWidth,
      visibleHeight: view?.height ?? innerHeight,
      scale: view?.scale ?? 1,
      turned: screen.orientation?.type ?? '',
    };
  }
  function viewChanged() {
    if (!menuOpen() || viewWhenOpened === null) {
      return;
    }
    const was = viewWhenOpened;
    const now = viewSize();
    const same = (key) => Math.abs(now[key] - was[key]) < 0.5;
    if (!same('width') || !same('visibleWidth') || !same('scale') || now.turned !== was.turned
        || now.height < was.height - 0.5 || now.visibleHeight < was.visibleHeight - 0.5) {
      closeMenu();
    }
  }
  window.addEventListener('resize', viewChanged);
  window.visualViewport?.addEventListener('resize', viewChanged);
  screen.orientation?.addEventListener('change', viewChanged);

  // From the keyboard the menu opens at the line with the focus frame, as it does on the
  // desktop, or at the list's top line when that line is scrolled out of view.
  function openMenuAtCurrentLine() {
    const box = chat.getBoundingClientRect();
    const line = rowElement(caretRow())?.getBoundingClientRect();
    const y = line && line.top >= box.top && line.bottom <= box.bottom
      ? (line.top + line.bottom) / 2
      : box.top + (box.height / chat.offsetHeight) * (2 + kRowHeight / 2);
    openMenu(box.left + box.width / 2, y);
  }

  // A long press of a finger or a pen on the transcript is its right click: about half a second
  // without moving. A scroll, a second finger or lifting the finger earlier opens nothing. Safari
  // on iOS never turns a long press into a context menu, so the page times it itself; where the
  // browser does (Chromium), whichever comes first opens the menu, once.
  let press = null;
  let held = null; // the pointer whose long press opened the menu, until it is lifted

  function endPress() {
    if (press !== null) {
      clearTimeout(press.timer);
      press = null;
    }
  }

  function openMenuByPress() {
    const { x, y, id } = press;
    endPress();
    held = id;
    if (!menuOpen()) {
      openMenu(x, y, { touch: true });
    }
  }

  chat.addEventListener('pointerdown', (event) => {
    endPress();
    held = null;
    if (event.pointerType === 'mouse' || !event.isPrimary || menuOpen()) {
      return;
    }
    press = {
      id: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      top: chat.scrollTop,
      timer: setTimeout(openMenuByPress, kLongPressMs),
    };
  });
  chat.addEventListener('pointermove', (event) => {
    if (press !== null && event.pointerId === press.id
        && Math.hypot(event.clientX - press.x, event.clientY - press.y) > kPressSlop) {
      endPress();
    }
  });
  for (const type of ['pointerup', 'pointercancel']) {
    chat.addEventListener(type, endPress);
  }
  // The list scrolled under the finger: a scroll, not a press. (Rows measured as they come into
  // view may nudge the list by a pixel or two; that is no scroll of the finger's.)
  chat.addEventListener('scroll', () => {
    if (press !== null && Math.abs(chat.scrollTop - press.top) > kPressSlop) {
      endPress();
    }
  }, { passive: true });
  // The lifting of the finger that opened the menu makes no click and no selection.
  chat.addEventListener('touchend', (event) => {
    if (held !== null) {
      held = null;
      event.preventDefault();
    }
  }, { passive: false });

  chat.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    if (press !== null) {
      openMenuByPress();
      return;
    }
    if (menuOpen()) {
      return;
    }
    if (event.button === 2 && (event.clientX !== 0 || event.clientY !== 0)) {
      openMenu(event.clientX, event.clientY);
    } else {
      openMenuAtCurrentLine();
    }
  });

  chat.addEventListener('keydown', (event) => {
    const menuKey = event.key === 'ContextMenu' && !event.shiftKey && !event.ctrlKey && !event.altKey;
    const shiftF10 = event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.altKey;
    if (menuKey || shiftF10) {
      event.preventDefault();
      if (!menuOpen()) {
        openMenuAtCurrentLine();
      }
    }
  });

  PopupMenu1.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      closeMenu();
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      Salvardilogo1.click();
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      Salvardilogo1.focus();
    }
  });
  PopupMenu1.addEventListener('contextmenu', (event) => event.preventDefault());
  document.addEventListener('pointerdown', (event) => {
    if (menuOpen() && !PopupMenu1.contains(event.target)) {
      closeMenu();
    }
  }, true);
  Salvardilogo1.addEventListener('focusout', (event) => {
    if (!PopupMenu1.contains(event.relatedTarget) && event.relatedTarget !== null) {
      PopupMenu1.hidden = true;
    }
  });
  Salvardilogo1.addEventListener('click', () => {
    const byTouch = PopupMenu1.classList.contains('touch');
    PopupMenu1.hidden = true;
    // Back where the user types; after a long press, on the transcript, so that no on-screen
    // keyboard opens unasked.
    Salvardilogo1Click(byTouch ? chat : input);
  });

  // --- Text that goes into a box stops at its first line break, as the desktop's boxes do. ----

  function insertInto(box, text) {
    const kept = engine ? engine.cut(text) : text;
    box.focus();
    if (!document.execCommand('insertText', false, kept)) {
      box.setRangeText(kept, box.selectionStart, box.selectionEnd, 'end');
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }

  for (const box of [nome, input]) {
    box.addEventListener('paste', (event) => {
      event.preventDefault();
      insertInto(box, event.clipboardData.getData('text/plain'));
    });
    box.addEventListener('drop', (event) => {
      event.preventDefault();
      insertInto(box, event.dataTransfer.getData('text/plain'));
    });
    // Anything else that inserts text (input methods, autofill) goes through the same cut.
    box.addEventListener('beforeinput', (event) => {
      if (engine && event.inputType.startsWith('insert') && typeof event.data === 'string') {
        const kept = engine.cut(event.data);
        if (kept !== event.data) {
          event.preventDefault();
          insertInto(box, kept);
        }
      }
    });
  }

  // --- The session kept for the tab: the name, the lines, the pending reply and the draws, in
  // the tab's sessionStorage, under the page's own path, so a reload (or a phone bringing back a
  // tab it had discarded) goes on where it was, with the replies it would have given. Each line
  // is kept once, under its own key, and a small record says how many there are, so a turn costs
  // the same however long the session. Closing the tab forgets it all; nothing is kept anywhere
  // else. Should the tab refuse (no storage, or full), the page forgets what it had kept, says
  // so, and goes on.

  const keeper = (() => {
    const key = `divanel:${location.pathname}`;
    const lineKey = (index) => `${key}:${index}`;
    let storage = null;
    try {
      storage = window.sessionStorage;
      storage.getItem(key);
    } catch {
      storage = null;
    }
    let keptLines = 0;
    let refused = storage === null;

    // Forgets all the page kept: its record and every line, counted or not.
    function drop() {
      try {
        const mine = (name) => name === key
          || (name.startsWith(`${key}:`) && /^\d+$/.test(name.slice(key.length + 1)));
        for (const name of Object.keys(storage ?? {}).filter(mine)) {
          storage.removeItem(name);
        }
      } catch {
        // Nothing more can be taken away.
      }
      keptLines = 0;
    }

    function refuse() {
      refused = true;
      drop();
      tell('kept', 'Esta aba não pôde guardar a conversa: se a página for recarregada, ela se perde.');
    }

    return {
      // The record of the session kept, or null. Its lines are read with line().
      record() {
        try {
          const record = JSON.parse(storage?.getItem(key) ?? 'null');
          return record !== null && typeof record === 'object' ? record : null;
        } catch {
          return null;
        }
      },
      line(index) {
        try {
          const kept = JSON.parse(storage.getItem(lineKey(index)) ?? 'null');
          return Array.isArray(kept) && typeof kept[0] === 'string'
            && (kept[1] === null || Number.isInteger(kept[1])) ? { text: kept[0], rule: kept[1] } : null;
        } catch {
          return null;
        }
      },
      // Keeps the lines not yet kept, then the record that counts them.
      keep(record) {
        if (refused) {
          return;
        }
        try {
          for (; keptLines < record.count; ++keptLines) {
            storage.setItem(lineKey(keptLines),
              JSON.stringify([engine.line(keptLines, kWhole), engine.rule(keptLines)]));
          }
          storage.setItem(key, JSON.stringify(record));
        } catch {
          refuse();
        }
      },
      resumed(count) {
        keptLines = count;
      },
      drop,
    };
  })();

  let savedLines = 0; // the transcript's lines when it was last saved

  function keep() {
    const pending = falatimer === null ? null : engine.pending();
    keeper.keep({
      version: 1,
      name: engine.name(),
      count: engine.count(),
      draws: engine.draws(),
      pending,
      saved: savedLines,
    });
    guardUnload();
  }

  // Leaving the page, or closing it, while the transcript has lines not yet saved asks first.
  function warnUnsaved(event) {
    event.preventDefault();
    event.returnValue = '';
  }
  let warning = false;
  function guardUnload() {
    const unsaved = !terapeuta.hidden && engine !== null && engine.count() > savedLines;
    if (unsaved !== warning) {
      warning = unsaved;
      if (unsaved) {
        window.addEventListener('beforeunload', warnUnsaved);
      } else {
        window.removeEventListener('beforeunload', warnUnsaved);
      }
    }
  }

  // Takes up the session the tab kept: true when it is back, as it was; else the engine is as
  // new and the tab keeps nothing of it.
  function resume(record) {
    const valid = record.version === 1 && typeof record.name === 'string'
      && Number.isSafeInteger(record.count) && record.count >= 1 && typeof record.draws === 'string'
      && Number.isSafeInteger(record.saved) && record.saved >= 0 && record.saved <= record.count
      && (record.pending === null || (typeof record.pending === 'object'
        && typeof record.pending.reply === 'string' && Number.isInteger(record.pending.rule)));
    let back = valid && engine.resumeName(record.name);
    for (let i = 0; back && i < record.count; ++i) {
      const line = keeper.line(i);
      back = line !== null && engine.resumeLine(line.text, line.rule);
    }
    back = back && (record.pending === null || engine.resumePending(record.pending.reply, record.pending.rule))
      && engine.resumeDraws(record.draws);
    if (!back) {
      engine.reset();
      keeper.drop();
      return false;
    }
    keeper.resumed(record.count);
    savedLines = record.saved;
    showConversation();
    showNewLines({ heard: false });
    setTopIndex(list.count - 1);
    if (record.pending !== null) {
      Dizer.disabled = true;
      falatimer = setTimeout(falatimerTimer, pauseMs);
    }
    guardUnload();
    return true;
  }

  function showConversation() {
    entrada.hidden = true;
    terapeuta.hidden = false;
    input.focus();
  }

  // --- The conversation: the window's handlers, step by step. ---------------------------------

  let pauseMs = 1000;
  let falatimer = null;

  const Button1Click = handler(() => {
    const refusal = engine.start(nome.value);
    if (refusal !== null) {
      MessageDlg('Warning', refusal, 'warning');
      return;
    }
    showNewLines();
    showConversation();
    keep();
  });

  const DizerClick = handler(() => {
    engine.say(input.value);
    showNewLines();
    if (document.activeElement === Dizer) {
      input.focus(); // a disabled button keeps no focus; the next control takes it
    }
    Dizer.disabled = true;
    falatimer = setTimeout(falatimerTimer, pauseMs);
    setTopIndex(engine.count() - 1);
    input.value = '';
    keep();
  });

  const falatimerTimer = handler(() => {
    engine.reply();
    showNewLines();
    setTopIndex(engine.count() - 1);
    falatimer = null;
    input.value = ''; // what was typed during the pause is dropped
    input.focus();
    Dizer.disabled = false;
    keep();
  });

  // Downloads the transcript's bytes under the name plus ".txt", then puts the focus back where
  // asked (or leaves it where it is).
  const Salvardilogo1Click = handler((focusAfter = null) => {
    const bytes = engine.file();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    const link = document.createElement('a');
    link.href = `data:application/octet-stream;base64,${btoa(binary)}`;
    link.download = `${engine.name()}.txt`;
    link.click();
    savedLines = engine.count();
    keep();
    focusAfter?.focus();
  });

  Button1.addEventListener('click', () => {
    if (engine) {
      Button1Click();
    }
  });
  Dizer.addEventListener('click', () => {
    if (engine && !Dizer.disabled) {
      DizerClick();
    }
  });

  // --- Keys: Enter presses the visible page's button; Tab goes round that page's controls;
  // Ctrl+S (⌘S on Apple's keyboards) saves the transcript, as "Salvar diálogo" does. --------------

  const tabOrder = new Map([
    [entrada, [Button1, nome]],
    [terapeuta, [chat, Dizer, input]],
  ]);
  const defaultButton = new Map([
    [entrada, [Button1, () => Button1Click()]],
    [terapeuta, [Dizer, () => DizerClick()]],
  ]);

  function visiblePage() {
    return entrada.hidden ? terapeuta : entrada;
  }

  // Ahead of the menu's own keys: Ctrl+S works with the menu open too, closing it.
  document.addEventListener('keydown', (event) => {
    const command = apple ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
    const s = event.key === 's' || event.key === 'S' || (event.key.length === 1 && !/[a-z]/i.test(event.key)
      && event.code === 'KeyS');
    if (!command || event.altKey || event.shiftKey || !s || visiblePage() !== terapeuta) {
      return; // on the welcome page, the browser's own
    }
    event.preventDefault();
    if (dialog.open || engine === null || event.repeat) {
      return;
    }
    const focused = menuOpen() ? chat : document.activeElement;
    if (menuOpen()) {
      PopupMenu1.hidden = true;
    }
    Salvardilogo1Click(focused);
  }, true);

  document.addEventListener('keydown', (event) => {
    if (dialog.open || menuOpen() || event.isComposing) {
      return;
    }
    const page = visiblePage();
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      const controls = tabOrder.get(page).filter((control) => !control.disabled);
      const at = controls.indexOf(document.activeElement);
      const step = event.shiftKey ? -1 : 1;
      const next = at < 0 ? (event.shiftKey ? controls.length - 1 : 0) : at + step;
      controls[(next + controls.length) % controls.length].focus();
      return;
    }
    if (event.key !== 'Enter' || !page.contains(event.target)) {
      return;
    }
    event.preventDefault();
    if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const [button, click] = defaultButton.get(page);
    if (engine && !button.disabled) {
      click();
    }
  });

  // --- Start-up: the welcome page with the focus in the name box, the draws seeded once; or
  // the session the tab kept, taken up where it was. --------------------------------------------

  // A kept session shows its page at once; its lines follow when the engine is ready.
  const kept = keeper.record();
  if (kept !== null) {
    showConversation();
    Dizer.disabled = true;
  } else {
    keeper.drop(); // lines of a record that is gone or unreadable
    nome.focus();
  }
  createDivanelEngine().then((module) => {
    engine = engineOf(module);
    const address = new URLSearchParams(location.search);
    const started = handler(() => {
      const pauses = address.getAll('pause').map((value) => engine.pause(value));
      if (pauses.includes(null)) {
        tell('pause', `Pausa inválida em ?pause=, ignorada: a pausa é de ${pauseMs} ms.`);
      } else if (pauses.length > 0) {
        pauseMs = pauses.at(-1);
      }
      Dizer.disabled = false;
      if (kept !== null && resume(kept)) {
        return;
      }
      if (kept !== null) {
        entrada.hidden = false;
        terapeuta.hidden = true;
        nome.focus();
      }
      const seeds = address.getAll('seed');
      if (!engine.seed(seeds) && seeds.length > 0) {
        tell('seed', 'Semente inválida em ?seed=, ignorada: o relógio sorteia.');
      }
    });
    started();
    root.dataset.ready = 'true';
    performance.mark('divanel-ready');
  }, (error) => {
    MessageDlg('Divanel', String(error && error.message ? error.message : error), 'error');
  });
})();
