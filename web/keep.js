'use strict';
// The session kept for the tab: the name, the lines, the pending reply and the draws, in the
// tab's sessionStorage, under the page's own path (key), so a reload (or a phone bringing back a
// tab it had discarded) goes on where it was, with the replies it would have given. Each line is
// kept once, under its own key, and a small record says how many there are, so a turn costs the
// same however long the session. Closing the tab forgets it all; nothing is kept anywhere else.
// Should the tab refuse (no storage, or full), the keeper forgets what it had kept and tells the
// page (onRefused), which goes on. lineToKeep(i) gives line i as [text, rule].
function createSessionKeeper({ key, lineToKeep, onRefused }) {
  const lineKey = (index) => `${key}:${index}`;
  let storage = null;
  try {
    storage = window.sessionStorage;
    storage.getItem(key);
  } catch {
    storage = null;
  }
  let keptLines = 0;
  let refused = false;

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
    onRefused();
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
      if (storage === null) {
        refuse();
        return;
      }
      try {
        for (; keptLines < record.count; ++keptLines) {
          storage.setItem(lineKey(keptLines), JSON.stringify(lineToKeep(keptLines)));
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
}
