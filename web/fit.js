'use strict';
// Chooses the page's layout and fits it to the screen, from the page's head, so the first paint
// already has both (html[data-layout]):
// - "window": the desktop's 568 × 403 window, drawn exactly, where it fits at 1× with its margin
//   and the pointer is not a finger; on a touch screen where it fits well enough for its text to
//   be read at 14 px (a tablet), scaled up as one, its layout untouched, to fill the screen with
//   its margin, never above 2×. While an on-screen keyboard covers part of the screen, the window
//   moves within what stays visible (the visual viewport) so the box being typed in is in view.
// - "phone" everywhere else, and wherever the browser's font settings draw the window's text
//   larger than its own sizes (a minimum font size): the same components in one column that
//   fills the visible part of the screen, in CSS pixels, so zoom and fonts reflow it.
// Each change of layout is announced to the page's script with a "divanel-layout" event.
(() => {
  const kWidth = @FORM_WIDTH@; // the window's client size and font (app/form.json)
  const kHeight = @FORM_HEIGHT@;
  const kMargin = 8;
  const kNoticeGap = 8; // #notice's top margin under the window
  const kNoticeLine = 15; // one line of the notice at 1×, scaled with the window; it never wraps
  const kWindowText = @FORM_FONT_SIZE@; // the window's own font size
  const kTabletText = 14; // the least a scaled window's text may be read at
  const kMostScale = 2;
  const root = document.documentElement;
  const viewport = window.visualViewport ?? null;
  const coarse = matchMedia('(pointer: coarse)');

  // Safari on iOS zooms into a text box whose font is under 16 px as it takes the focus, and
  // does not zoom back. A maximum scale stops that; Safari still lets the user pinch to zoom.
  const iOS = /^iP(hone|ad|od)/.test(navigator.platform)
    || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  if (iOS) {
    const meta = document.querySelector('meta[name="viewport"]');
    meta.content += ', maximum-scale=1';
  }

  const px = (name) => Number.parseFloat(root.style.getPropertyValue(name)) || 0;
  const set = (name, value) => {
    if (root.style.getPropertyValue(name) !== value) {
      root.style.setProperty(name, value);
    }
  };

  // Whether the browser draws the window's text larger than asked (a minimum font size). Some
  // browsers say so in the computed style (Chromium); others only draw it larger (Firefox), so a
  // text of the window's size is measured against the same at ten times that, which no minimum
  // reaches.
  function fontsRaised() {
    const probe = (size) => {
      const text = document.createElement('span');
      text.style.cssText = `position: absolute; visibility: hidden; white-space: nowrap; font: ${size}px sans-serif`;
      text.textContent = 'Divanel';
      return text;
    };
    const small = probe(kWindowText);
    const large = probe(10 * kWindowText);
    root.append(small, large);
    const raised = Number.parseFloat(getComputedStyle(small).fontSize) > kWindowText + 0.01
      || small.getBoundingClientRect().width * 10 > large.getBoundingClientRect().width * 1.05;
    small.remove();
    large.remove();
    return raised;
  }

  // The notice under the window has a line for each thing it says (or an empty one).
  function noticeLines() {
    const text = document.getElementById('notice')?.textContent ?? '';
    return text === '' ? 1 : text.split('\n').length;
  }

  // The largest scale at which the window and the notice under it fit with their margins.
  function fittingScale() {
    return Math.min((root.clientWidth - 2 * kMargin) / kWidth,
      (root.clientHeight - 2 * kMargin - kNoticeGap) / (kHeight + kNoticeLine * noticeLines()));
  }

  // Measured when the window may have changed (its size, the pointer, the start): not as the
  // visible part moves, which it does every frame of a pinch, since the probes lay the page out.
  let raised = fontsRaised();

  function chosenLayout() {
    const fits = fittingScale();
    if (raised) {
      return { layout: 'phone', scale: 1 };
    }
    if (!coarse.matches) {
      return fits >= 1 ? { layout: 'window', scale: 1 } : { layout: 'phone', scale: 1 };
    }
    const scale = Math.min(kMostScale, fits);
    return scale * kWindowText >= kTabletText ? { layout: 'window', scale } : { layout: 'phone', scale: 1 };
  }

  // How far to move the window up (or down) so that, with the keyboard open, it is centred in
  // the visible part of the screen, or, when it is taller than that part, the focused box's
  // bottom edge is just above the keyboard. Nothing moves while the user has zoomed in.
  function keyboardLift() {
    const focused = document.activeElement;
    if (viewport === null || viewport.scale > 1.01 || !(focused instanceof HTMLInputElement)) {
      return 0;
    }
    const visibleTop = viewport.offsetTop;
    const visibleBottom = viewport.offsetTop + viewport.height;
    if (root.clientHeight - visibleBottom < 1 && visibleTop < 1) {
      return 0; // nothing covers the screen
    }
    const lift = px('--lift');
    const stage = document.getElementById('stage').getBoundingClientRect();
    const stageTop = stage.top + lift;
    if (stage.height + 2 * kMargin <= visibleBottom - visibleTop) {
      return stageTop + stage.height / 2 - (visibleTop + visibleBottom) / 2;
    }
    return focused.getBoundingClientRect().bottom + lift + kMargin - visibleBottom;
  }

  function fitWindow(scale) {
    set('--scale', String(scale));
    set('--form-transform', scale !== 1 ? `scale(${scale})` : 'none');
    set('--lift', String(Math.round(keyboardLift())));
  }

  // The phone layout fills the visual viewport, so what is docked at its bottom sits just above
  // an on-screen keyboard. While the user has pinched to zoom in, it keeps to the layout
  // viewport, for the user to move about in.
  function fitPhone() {
    const zoomed = viewport === null || viewport.scale > 1.01;
    set('--view-left', `${zoomed ? 0 : viewport.offsetLeft}px`);
    set('--view-top', `${zoomed ? 0 : viewport.offsetTop}px`);
    set('--view-width', `${zoomed ? root.clientWidth : viewport.width}px`);
    set('--view-height', `${zoomed ? root.clientHeight : viewport.height}px`);
    // The box being typed in stays in view as the visible part shrinks (the welcome page scrolls).
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement && !zoomed) {
      const box = focused.getBoundingClientRect();
      if (box.top < viewport.offsetTop || box.bottom > viewport.offsetTop + viewport.height) {
        focused.scrollIntoView({ block: 'nearest' });
      }
    }
  }

  function fit() {
    const { layout, scale } = chosenLayout();
    const changed = root.dataset.layout !== layout;
    root.dataset.layout = layout;
    if (layout === 'window') {
      fitWindow(scale);
    } else {
      fitWindow(1);
      fitPhone();
    }
    if (changed) {
      document.dispatchEvent(new CustomEvent('divanel-layout', { detail: layout }));
    }
  }

  function remeasureAndFit() {
    raised = fontsRaised();
    fit();
  }

  fit();
  window.addEventListener('resize', remeasureAndFit);
  viewport?.addEventListener('resize', fit);
  viewport?.addEventListener('scroll', fit);
  coarse.addEventListener('change', remeasureAndFit);
  document.addEventListener('focusin', fit);
  document.addEventListener('focusout', () => setTimeout(fit));
  // What the notice says decides how much room it takes under the window.
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(fit).observe(document.getElementById('notice'),
      { childList: true, characterData: true, subtree: true });
    remeasureAndFit();
  });
})();
