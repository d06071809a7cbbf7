// The python3-mpd client library against the running program: song queries,
// command lists, errors raised with the server's exact ACK texts, and
// idle/noidle between two of its connections.
// The server listens on every interface, so these run in a network namespace of the test's own.
#include <string>

#include "app/mpd/clients/mpd_program_fixture.hpp"

namespace larkspin::test {
namespace {

// Runs the library as Python scripts and judges each by its printed text. The first test starts
// the PythonMpdClient cases inside the namespace; those cases pass a script to python(), require
// exit status 0, then compare the whole output with one expected string. Queue ids and the file
// path are read from the program's database, because they can't be written down in advance, while
// titles, positions and error texts are fixed. A changed print in a script therefore needs the
// matching line changed in the expected string.
TEST(PythonMpdClients, RunInANetworkNamespaceOfTheirOwn) {
    // The pattern's dot keeps this test's own suite, PythonMpdClients, out of the match, so it
    // can't start itself again. The 2 equals the number of TEST_F cases below that the pattern
    // selects; keep them in step.
    expect_passed_in_network_namespace("PythonMpdClient.*", 2);
}

using PythonMpdClient = MpdProgram;

// Prints one line per finding, so the test compares one text.
constexpr const char* kSongQueries = R"PY(
import re, sys, mpd
c = mpd.MPDClient()
c.timeout = 10
c.connect('127.0.0.1', int(sys.argv[1]))
def error(call, *args):
    try:
        call(*args)
        return 'no error'
    except mpd.CommandError as e:
        return str(e)
print('version', c.mpd_version)
cur = c.currentsong()
print('current', cur['title'], cur['pos'], cur['id'], cur['artist'], cur['album'], cur['track'], cur['time'])
print('file', cur['file'])
print('block', cur['duration'], bool(re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ', cur['last-modified'])))
stats = c.stats()
print('stats', stats['songs'], stats['albums'], stats['artists'], stats['db_playtime'])
info = c.playlistinfo()
print('titles', ','.join(s['title'] for s in info))
print('ids', ','.join(s['id'] for s in info))
print('positions', ','.join(s['pos'] for s in info))
print('range', ','.join(s['title'] for s in c.playlistinfo('1:3')))
print('open range', ','.join(s['title'] for s in c.playlistinfo('3:')))
one = c.playlistid(info[3]['id'])
print('byid', one[0]['title'], one[0]['pos'])
c.command_list_ok_begin()
c.status()
c.currentsong()
c.playlistid(info[1]['id'])
replies = c.command_list_end()
print('list', replies[0]['playlistlength'], replies[0]['state'], replies[0]['song'], replies[0]['songid'],
      replies[1]['title'], replies[2][0]['title'])
print('error', error(c.playlistinfo, 99))
print('error', error(c.playlistinfo, '2:2'))
print('error', error(c.playlistid, 999999))
print('error', error(c.play, 5))
print('error', error(c.move, '1:3', 0))
print('error', error(c.consume, 1))
print('error', error(c.single, 'oneshot'))
print('error', error(c.setvol, 'loud'))
c.command_list_ok_begin()
c.ping()
c.playlistid(999999)
c.clear()
print('error', error(c.command_list_end))
print('length', c.status()['playlistlength'])
print('error', error(c.password, 'anything'))
for name, args in [('find', ['any', 'tone']), ('search', ['any', 'tone']), ('list', ['artist']),
                   ('listall', []), ('add', ['01.flac']), ('lsinfo', [])]:
    print('error', error(getattr(c, name), *args))
c.close()
)PY";

TEST_F(PythonMpdClient, SongQueriesCommandListsAndErrorsAsTheLibraryRaisesThem) {
    // The inner SELECT does the ordering, so the ids are joined in queue order, as playlistinfo
    // must list them. These are queue_item ids, not track ids: the same track id would not match
    // what the client sees as a song's id.
    const auto ids = sql("SELECT group_concat(id, ',') FROM (SELECT id FROM queue_item ORDER BY position);");
    std::vector<std::string> id;
    // Splits at the commas. With "7,8" the first pass takes "7" and moves to 2, the second finds
    // no comma, takes "8" and sets at to 4, past the size of 3, which ends the loop. An empty text
    // still gives one empty element, so the size check below fails on it.
    for (std::size_t at = 0; at <= ids.size();) {
        const auto comma = ids.find(',', at);
        id.push_back(ids.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? ids.size() + 1 : comma + 1;
    }
    // Must stop the test here, since id[0] is read below and the expected text counts on five
    // entries.
    ASSERT_EQ(id.size(), 5U) << ids;
    // The current song is the first in the queue, so its file line must show the path of the track
    // at kQueueOrder[0].
    const auto path = sql("SELECT file_path FROM track WHERE id = " + std::to_string(tracks[kQueueOrder[0]]) + ";");

    const auto ran = python(kSongQueries);
    // The script turns only CommandError into text; another exception ends it with a non-zero
    // status, and the traceback in err tells more than a text mismatch would.
    ASSERT_EQ(ran.status, 0) << ran.out << "\n" << ran.err;
    // Ranges leave out their end: 1:3 gives positions 1 and 2, and 3: gives 3 and 4. The playtime
    // of 150 is five tracks of 30 seconds. In [50@1] the 1 is the place in the command list, where
    // ping is 0 and playlistid is 1. The text has no final newline although print writes one, so
    // it relies on python() returning the output without it.
    EXPECT_EQ(ran.out,
              "version 0.23.0\n"
              "current Tone 3 0 " + id[0] + " Tester Tones 3 30\n"
              "file " + path + "\n"
              "block 30.000 True\n"
              "stats 5 1 1 150\n"
              "titles Tone 3,Tone 1,Tone 2,Tone 5,Tone 4\n"
              "ids " + ids + "\n"
              "positions 0,1,2,3,4\n"
              "range Tone 1,Tone 2\n"
              "open range Tone 5,Tone 4\n"
              "byid Tone 5 3\n"
              "list 5 play 0 " + id[0] + " Tone 3 Tone 1\n"
              "error [2@0] {playlistinfo} Bad song index\n"
              "error [2@0] {playlistinfo} Bad song index\n"
              "error [50@0] {playlistid} No such song\n"
              "error [2@0] {play} Bad song index\n"
              "error [2@0] {move} range move is not supported\n"
              "error [2@0] {consume} consume mode is not supported\n"
              "error [2@0] {single} oneshot single is not supported\n"
              "error [2@0] {setvol} invalid argument\n"
              "error [50@1] {playlistid} No such song\n"
              "length 5\n"
              "error no error\n"
              // No command browses, searches or adds from the library.
              "error [5@0] {find} unknown command \"find\"\n"
              "error [5@0] {search} unknown command \"search\"\n"
              "error [5@0] {list} unknown command \"list\"\n"
              "error [5@0] {listall} unknown command \"listall\"\n"
              "error [5@0] {add} unknown command \"add\"\n"
              "error [5@0] {lsinfo} unknown command \"lsinfo\"");
    // The list stopped at its error: the clear after it never ran.
    EXPECT_EQ(queue_rows(), queue_of({kQueueOrder[0], kQueueOrder[1], kQueueOrder[2], kQueueOrder[3], kQueueOrder[4]}));
}

// One connection idles while a second one changes things. The changer repeats
// its change until the idle answer comes, since nothing tells a client when the
// server has taken its "idle" in. The asyncio client idles on its own between
// commands and leaves idle with "noidle" whenever it has a command to send.
constexpr const char* kIdleNoIdle = R"PY(
import sys, asyncio, threading, mpd
from mpd.asyncio import MPDClient as AsyncClient
port = int(sys.argv[1])
idler, changer = mpd.MPDClient(), mpd.MPDClient()
for c in (idler, changer):
    c.timeout = 10
    c.idletimeout = 10
    c.connect('127.0.0.1', port)
def woken(change, *subsystems):
    stop = threading.Event()
    def keep_changing():
        for attempt in range(50):
            if stop.wait(0.2):
                return
            change(attempt)
    changing = threading.Thread(target=keep_changing)
    changing.start()
    try:
        return sorted(idler.idle(*subsystems))
    finally:
        stop.set()
        changing.join()
print('mixer', woken(lambda i: changer.setvol(20 + i % 2), 'mixer'))
print('options', woken(lambda i: changer.random(1 - i % 2), 'options'))
print('playlist', woken(lambda i: changer.moveid(int(changer.playlistinfo()[0]['id']), 4), 'playlist'))
print('player', woken(lambda i: changer.pause(i % 2), 'player'))
print('after', idler.ping(), idler.status()['playlistlength'])

async def idle_between_commands():
    client = AsyncClient()
    await client.connect('127.0.0.1', port)
    seen = []
    async def listen():
        async for changed in client.idle(['mixer']):
            if changed:
                seen.append(sorted(changed))
                return
    listening = asyncio.create_task(listen())
    # Well after the client has gone idle (its own short delay), so each of
    # these leaves idle with "noidle" first.
    for i in range(3):
        await asyncio.sleep(0.5)
        print('async status', (await client.status())['playlistlength'])
    for attempt in range(50):
        if listening.done():
            break
        changer.setvol(40 + attempt % 2)
        await asyncio.sleep(0.2)
    await asyncio.wait_for(listening, 10)
    print('async idle', seen)
    client.disconnect()
asyncio.run(idle_between_commands())
)PY";

// Each woken() call names one subsystem, so late changes from the call before can't answer it, and
// it joins the changing thread before returning, so two threads never share the changer
// connection. The changes alternate, such as volume 20, 21, 20, so that a repeat is still a
// change. Moving the first song to position 4 needs the five-song queue and keeps its length.
TEST_F(PythonMpdClient, IdleIsWokenByAnotherClientsChangeAndNoidleLetsCommandsThrough) {
    const auto ran = python(kIdleNoIdle);
    // If no change wakes a client, its wait of 10 seconds runs out with an exception, so a missed
    // wake-up shows here as a failed status.
    ASSERT_EQ(ran.status, 0) << ran.out << "\n" << ran.err;
    // The line with None and 5 shows the idler connection taking ordinary commands again after
    // four idles; ping returns None. The last value is a nested list because the script stores one
    // sorted list per wake-up and stops after the first.
    EXPECT_EQ(ran.out,
              "mixer ['mixer']\n"
              "options ['options']\n"
              "playlist ['playlist']\n"
              "player ['player']\n"
              "after None 5\n"
              "async status 5\n"
              "async status 5\n"
              "async status 5\n"
              "async idle [['mixer']]");
}

}  // namespace
}  // namespace larkspin::test
