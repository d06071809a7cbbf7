#!/usr/bin/env python3
"""Recomputes the listening statistics and yearly reviews from the raw rows of a
profile database, with the local time of $TZ taken from zoneinfo, and compares
them with the answers the program gave (a JSON object of named answers).

Usage: stats_expected.py DB APP_DB ANSWERS NOW_MS ARTWORK_DIR METADATA_ARTWORK_DIR
Prints each difference and exits 1 when there is any."""
import datetime as dt
import json
import math
import os
import sqlite3
import sys
from zoneinfo import ZoneInfo

DAY = 86_400_000
PERIODS = {"7d": 7, "30d": 30, "90d": 90, "1y": 365}


def main():
    db_path, app_db_path, answers_path, now_ms, artwork_dir, metadata_dir = sys.argv[1:7]
    now_ms = int(now_ms)
    zone = ZoneInfo(os.environ["TZ"])
    db = sqlite3.connect(db_path)
    plays = db.execute("SELECT track_id, played_at, listened_ms, completed FROM play_event").fetchall()
    tracks = {r[0]: r[1:] for r in db.execute("SELECT id, title, primary_artist, album_id, artwork_id FROM track")}
    albums = {r[0]: r[1:] for r in db.execute("SELECT id, title, artist_id, artwork_id FROM album")}
    artists = {r[0]: r[1:] for r in db.execute("SELECT id, name, artwork_id, deezer_id FROM artist")}
    pictures = {r[0]: r[1:] for r in sqlite3.connect(app_db_path).execute(
        "SELECT deezer_id, picture_url, picture_hash FROM metadata_artist")}
    artworks = {r[0]: r[1:] for r in db.execute("SELECT id, hash, format FROM artwork")}
    genres = {r[0]: r[1] for r in db.execute("SELECT id, name FROM genre")}
    credits = {}
    for track_id, artist_id, _ in sorted(db.execute("SELECT track_id, artist_id, position FROM track_artist"),
                                         key=lambda r: (r[0], r[2])):
        credits.setdefault(track_id, []).append(artist_id)
    track_genres = {}
    for track_id, genre_id in db.execute("SELECT track_id, genre_id FROM track_genre"):
        track_genres.setdefault(track_id, []).append(genre_id)
    analysis = {r[0]: r[1:] for r in db.execute("SELECT track_id, bpm, bpm_confidence, energy, loudness_lufs FROM track_analysis")}

    def local(ms):
        seconds = int(ms / 1000)  # SQLite's integer division truncates
        return dt.datetime.fromtimestamp(seconds, tz=zone)

    def art(artwork_id):
        row = artworks.get(artwork_id)
        if row is None:
            return [None, None, None]
        h, f = row
        thumbs = [os.path.join(artwork_dir, f"{h}{s}.jpg") for s in ("_1x", "_2x")]
        return [os.path.join(artwork_dir, f"{h}.{f}")] + [t if os.path.exists(t) else None for t in thumbs]

    def names(track_id):
        ids = credits.get(track_id, [])
        return (", ".join(artists[a][0] for a in ids) or None, ",".join(str(a) for a in ids) or None)

    def ranked(groups, key):
        rows = sorted(groups.items(), key=key)
        return rows

    def limited(rows, limit):
        return rows if limit < 0 else rows[:limit]

    def top_tracks(sel, limit):
        g = {}
        for t, _, ms, _ in sel:
            if t in tracks:
                p = g.setdefault(t, [0, 0]); p[0] += 1; p[1] += ms
        out = []
        for t, (n, ms) in sorted(g.items(), key=lambda kv: (-kv[1][0], -kv[1][1])):
            title, primary, album_id, own_art = tracks[t]
            album = albums.get(album_id)
            artwork_id = album[2] if album and album[2] is not None else own_art
            an, ai = names(t)
            out.append(dict(zip(["track_id", "title", "artist_id", "artist_name", "artist_ids", "album_id", "album_title",
                                 "plays", "listened_ms", "artwork_path", "artwork_path_1x", "artwork_path_2x"],
                                [t, title, primary, an, ai, album_id, album[0] if album else None, n, ms] + art(artwork_id))))
        return limited(out, limit)

    def top_artists(sel, limit, own_artwork):
        g = {}
        for t, _, ms, _ in sel:
            for a in credits.get(t, []) if t in tracks else []:
                p = g.setdefault(a, [0, 0]); p[0] += 1; p[1] += ms
        out = []
        for a, (n, ms) in sorted(g.items(), key=lambda kv: (-kv[1][0], -kv[1][1])):
            name, artwork_id, deezer_id = artists[a]
            url, picture_hash = pictures.get(deezer_id, (None, None))
            paths = [None, None, None]
            own = art(artwork_id) if own_artwork and artwork_id in artworks else None
            if own and os.path.exists(own[0]):
                paths, url = own, None
            elif picture_hash is not None:
                paths = [os.path.join(metadata_dir, f"{picture_hash}{s}.jpg") for s in ("", "_1x", "_2x")]
                paths = [p if os.path.exists(p) else None for p in paths]
            out.append({"artist_id": a, "name": name, "plays": n, "listened_ms": ms, "picture_url": url,
                        "picture_path": paths[0], "picture_path_1x": paths[1], "picture_path_2x": paths[2]})
        return limited(out, limit)

    def top_albums(sel, limit):
        g = {}
        for t, _, ms, _ in sel:
            album_id = tracks[t][2] if t in tracks else None
            if album_id in albums:
                p = g.setdefault(album_id, [0, 0]); p[0] += 1; p[1] += ms
        out = []
        for al, (n, ms) in sorted(g.items(), key=lambda kv: (-kv[1][0], -kv[1][1])):
            title, artist_id, artwork_id = albums[al]
            out.append(dict(zip(["album_id", "title", "artist_id", "artist_name", "plays", "listened_ms",
                                 "artwork_path", "artwork_path_1x", "artwork_path_2x"],
                                [al, title, artist_id, artists[artist_id][0] if artist_id in artists else None, n, ms]
                                + art(artwork_id))))
        return limited(out, limit)

    def top_genres(sel, limit):
        g = {}
        for t, _, ms, _ in sel:
            for genre in track_genres.get(t, []):
                p = g.setdefault(genre, [0, 0]); p[0] += 1; p[1] += ms
        return limited([{"genre_id": k, "name": genres[k], "plays": n, "listened_ms": ms}
                        for k, (n, ms) in sorted(g.items(), key=lambda kv: (-kv[1][1], -kv[1][0]))], limit)

    def days(sel):
        g = {}
        for _, at, ms, _ in sel:
            p = g.setdefault(local(at).strftime("%Y-%m-%d"), [0, 0]); p[0] += 1; p[1] += ms
        return [{"day": d, "plays": n, "listened_ms": ms} for d, (n, ms) in sorted(g.items())]

    def hours(sel):
        out = [0] * 24
        for _, at, _, _ in sel:
            out[local(at).hour] += 1
        return out

    def played_artists(sel):
        return len({a for t, _, _, _ in sel for a in credits.get(t, [])})

    def overview(sel):
        return {"total_plays": len(sel), "total_ms": sum(p[2] for p in sel),
                "unique_tracks": len({p[0] for p in sel if p[0] is not None}),
                "unique_artists": played_artists(sel),
                "completion_rate": sum(p[3] for p in sel) / len(sel) if sel else 0.0}

    def in_period(range_text):
        n = PERIODS.get(range_text, None if range_text == "all" else 30)
        return [p for p in plays if n is None or p[1] >= now_ms - n * DAY]

    def year_bounds(year):
        start = dt.datetime(year, 1, 1, tzinfo=zone)
        end = dt.datetime(year + 1, 1, 1, tzinfo=zone)
        return int(start.timestamp() * 1000), int(end.timestamp() * 1000)

    def mood(sel):
        sums = {"bpm": [0.0, 0], "trusted": [0.0, 0], "energy": [0.0, 0], "lufs": [0.0, 0]}
        for t, _, ms, _ in sel:
            if t not in analysis:
                continue
            bpm, conf, energy, lufs = analysis[t]
            if bpm is not None:
                sums["bpm"][0] += bpm * ms; sums["bpm"][1] += ms
                if conf is not None and conf >= 0.4:
                    sums["trusted"][0] += bpm * ms; sums["trusted"][1] += ms
            if energy is not None:
                sums["energy"][0] += energy * ms; sums["energy"][1] += ms
            if lufs is not None:
                sums["lufs"][0] += lufs * ms; sums["lufs"][1] += ms
        avg = {k: (s / w if w > 0 else None) for k, (s, w) in sums.items()}
        bpm = avg["trusted"] if avg["trusted"] is not None else avg["bpm"]
        word = None
        words = ["chill", "warm", "groove", "energetic", "fire"]
        for value, cuts in ((avg["energy"], [0.3, 0.45, 0.6, 0.75]), (bpm, [80, 110, 135, 160])):
            if value is not None:
                word = next((w for w, c in zip(words, cuts) if value < c), "fire")
                break
        return {"avg_bpm": bpm, "avg_lufs": avg["lufs"], "energy": word}

    def streak(sel):
        dates = sorted({local(p[1]).date() for p in sel})
        best, run_start, run, prev = None, None, 0, None
        for d in dates:
            if prev is not None and d == prev + dt.timedelta(days=1):
                run += 1
            else:
                run_start, run = d, 1
            prev = d
            if best is None or run > best[0]:
                best = (run, run_start, d)
        return None if best is None else {"days": best[0], "start": str(best[1]), "end": str(best[2])}

    def wrapped(year):
        lo, hi = year_bounds(year)
        sel = [p for p in plays if lo <= p[1] < hi]
        kept = [p for p in sel if p[0] in tracks]
        months = [{"plays": 0, "listened_ms": 0} for _ in range(12)]
        for _, at, ms, _ in sel:
            m = months[local(at).month - 1]; m["plays"] += 1; m["listened_ms"] += ms
        day_list = sorted(days(sel), key=lambda d: (-d["listened_ms"], -d["plays"]))
        first = min(kept, key=lambda p: p[1]) if kept else None
        return {"year": year, "total_plays": len(kept), "total_listened_ms": sum(p[2] for p in kept),
                "unique_tracks": len({p[0] for p in kept}), "unique_artists": played_artists(kept),
                "unique_albums": len({tracks[p[0]][2] for p in kept if tracks[p[0]][2] is not None}),
                "top_tracks": top_tracks(sel, 10), "top_artists": top_artists(sel, 10, False),
                "top_albums": top_albums(sel, 5), "by_month": months, "by_hour": hours(sel),
                "most_active_day": day_list[0] if day_list else None, "mood": mood(sel),
                "first_listen": None if first is None else {"track_id": first[0], "title": tracks[first[0]][0],
                                                            "artist_name": names(first[0])[0], "played_at": first[1]},
                "streak": streak(sel)}

    answers = json.load(open(answers_path))
    expected = {}
    for key in answers:
        kind, _, arg = key.partition(":")
        if kind == "wrapped":
            expected[key] = wrapped(int(arg))
        elif kind == "years":
            expected[key] = sorted({local(p[1]).year for p in plays}, reverse=True)
        else:
            range_text, _, limit = arg.partition("@")
            sel = in_period(range_text)
            limit = int(limit or -1)
            expected[key] = {"overview": lambda: overview(sel), "tracks": lambda: top_tracks(sel, limit),
                             "artists": lambda: top_artists(sel, limit, True), "albums": lambda: top_albums(sel, limit),
                             "genres": lambda: top_genres(sel, limit), "days": lambda: days(sel),
                             "hours": lambda: hours(sel)}[kind]()

    faults = []

    def compare(path, want, got):
        if isinstance(want, float) or isinstance(got, float):
            if want is None or got is None or not math.isclose(want, got, rel_tol=1e-12, abs_tol=1e-12):
                faults.append(f"{path}: expected {want!r}, got {got!r}")
        elif isinstance(want, dict) and isinstance(got, dict):
            if list(want) != list(got):
                faults.append(f"{path}: keys {list(want)} != {list(got)}")
            for k in want:
                compare(f"{path}.{k}", want[k], got.get(k))
        elif isinstance(want, list) and isinstance(got, list) and len(want) == len(got):
            for i, (w, g) in enumerate(zip(want, got)):
                compare(f"{path}[{i}]", w, g)
        elif want != got:
            faults.append(f"{path}: expected {json.dumps(want)}, got {json.dumps(got)}")

    for key in answers:
        compare(key, expected[key], answers[key])
    print("\n".join(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
