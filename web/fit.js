'use strict';
// Fits the 568 × 403 window to the screen it is shown on: scaled as one (its layout stays as
// drawn, only the picture of it is scaled, so text is drawn at the final size), as large as fits
// with a margin, centred, never above 1×. While an on-screen keyboard covers part of the screen,
// the window is moved within what stays visible (the visual viewport) so the box being typed in
// is in view. Runs in the head, so the first paint already has the scale.
(() => {
  const kWidth = 568;
  const kHeight = 403;
  const kMargin = 8;
  const kNoticeGap = 8; // #notice's top margin
  const root = document.documentElement;
  const viewport = window.visualViewport ?? null;

  // Safari on iOS zooms into a text box whose font is under 16 px as it takes the focus, and
  // does not zoom back. A maximum scale stops that; Safari still lets the user pinch to zoom.
  const iOS = /^iP(hone|ad|od)/.test(navigator.platform)
    || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  if (iOS) {
    const meta = document.querySelector('meta[name="viewport"]');
    meta.content += ', maximum-scale=1';
  }

  const px = (name) => Number.parseFloat(root.style.getPropertyValue(name)) || 0;

  function fittedScale() {
    const notice = document.getElementById('notice');
    const below = (notice ? notice.offsetHeight : 13) + kNoticeGap;
    const width = (root.clientWidth - 2 * kMargin) / kWidth;
    const height = (root.clientHeight - 2 * kMargin - below) / kHeight;
    return Math.max(0.05, Math.min(1, width, height));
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

  function fit() {
    const scale = fittedScale();
    if (px('--scale') !== scale) {
      root.style.setProperty('--scale', String(scale));
      root.style.setProperty('--form-transform', scale < 1 ? `scale(${scale})` : 'none');
    }
    const lift = Math.round(keyboardLift());
    if (px('--lift') !== lift) {
      root.style.setProperty('--lift', String(lift));
    }
  }

  fit();
  window.addEventListener('resize', fit);
  viewport?.addEventListener('resize', fit);
  viewport?.addEventListener('scroll', fit);
  document.addEventListener('focusin', fit);
  document.addEventListener('focusout', () => setTimeout(fit));
  // The notice under the window may take a line or two; the observer also fits once at the start.
  document.addEventListener('DOMContentLoaded', () => {
    new ResizeObserver(fit).observe(document.getElementById('notice'));
  });
})();
