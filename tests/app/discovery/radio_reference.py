#!/usr/bin/env python3
"""The artist radio computed from its rules alone, for the tests to compare with.

Usage: radio_reference.py <profile db> <seed track id> <artist ids, comma-separated>
The artists are the seed's artist followed by its similar artists, in order.
Prints the track ids of the radio, comma-separated.
"""
import sqlite3
import sys

MASK = (1 << 64) - 1


def main():
    db, seed, artists = sys.argv[1], int(sys.argv[2]), [int(a) for a in sys.argv[3].split(",") if a]
    con = sqlite3.connect(db)
    seed_row = con.execute("SELECT t.primary_artist, ta.bpm FROM track t LEFT JOIN track_analysis ta"
                           " ON ta.track_id = t.id WHERE t.id = ? AND t.is_available = 1", (seed,)).fetchone()
    seed_artist, seed_bpm = seed_row
    rows = []
    for tid, artist, bpm in con.execute("SELECT t.id, t.primary_artist, ta.bpm FROM track t LEFT JOIN"
                                        " track_analysis ta ON ta.track_id = t.id WHERE t.is_available = 1"):
        if artist in artists:
            plays = con.execute("SELECT COUNT(*) FROM play_event WHERE track_id = ?", (tid,)).fetchone()[0]
            rows.append((tid, artist, bpm, plays))
    rows.sort(key=lambda r: (-r[3], r[0]))
    rows = rows[:200]
    if seed_bpm is not None:
        near = [r for r in rows if r[2] is not None and seed_bpm - 18 <= r[2] <= seed_bpm + 18]
        if len(near) >= 12:
            rows = near
    own = [r[0] for r in rows if seed_artist is not None and r[1] == seed_artist]
    others = [r[0] for r in rows if not (seed_artist is not None and r[1] == seed_artist)]

    state = [(seed & MASK) ^ 0x9E3779B97F4A7C15]

    def draw():
        s = state[0] or 0xDEADBEEFCAFEBABE
        s ^= (s << 13) & MASK
        s ^= s >> 7
        s ^= (s << 17) & MASK
        state[0] = s
        return s

    def shuffle(items):
        for i in range(len(items) - 1, 0, -1):
            j = draw() % (i + 1)
            items[i], items[j] = items[j], items[i]

    shuffle(own)
    shuffle(others)
    out, taken = [seed], {seed}
    for tid in [t for t in own if t != seed][:6]:
        if tid not in taken:
            out.append(tid)
            taken.add(tid)
    for tid in others:
        if len(out) >= 40:
            break
        if tid not in taken:
            out.append(tid)
            taken.add(tid)
    print(",".join(str(t) for t in out))


if __name__ == "__main__":
    main()
