'use strict';
// The transcript list (#chat): its rows, its scrolling and its keys. The lines are the engine's,
// given by the page's script (lineText); the list asks for a line only to show it.
// Only the rows in view, and a few either side, are in the document; the others are the room
// they take (the padding of #chat-rows), so a turn costs as little at the ten-thousandth line as
// at the first. A row of the window is 13 pixels, cut at the right edge; a row of the phone layout
// is as tall as its text, wrapped, measured once it is shown (until then, it is taken to be as
// tall as a row of one line). For screen readers it is a list box: each row an option with its
// place, the row with the focus frame its active descendant, the chosen row selected.
function createTranscriptList({ chat, rows, phoneLayout, lineText }) {
  const kRowHeight = 13; // the window's rows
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

  function enlarged(array, size) {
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
      list.heights = enlarged(list.heights, size);
      list.measured = enlarged(list.measured, size);
      list.tops = enlarged(list.tops, size + 1);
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
    row.textContent = lineText(index, phoneLayout());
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

  // The transcript has `count` lines now: their rows, and the list brought up to date.
  function grow(count) {
    if (count === list.count) {
      return;
    }
    addRows(count);
    for (const row of rows.children) {
      row.setAttribute('aria-setsize', String(count));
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
  // with the frame (at least one). In the window's list of 13-pixel rows, 6 of its 7.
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
    if (list.count > 0) {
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
    const moves = {
      ArrowUp: () => from - 1,
      ArrowDown: () => from + 1,
      PageUp: () => pageFrom(from, -1),
      PageDown: () => pageFrom(from, 1),
      Home: () => 0,
      End: () => list.count - 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      setCurrent(moves[event.key]());
    }
  });

  return {
    get count() { return list.count; },
    caretRow,
    topIndex,
    rowElement,
    grow,
    setTopIndex,
  };
}
