/*
 * Holds the one table that ties each command word to its permission, argument counts, argument
 * reader and handler. The parser finds a row by its word through find_command; once a command is
 * parsed, command_row finds the same row by the command's position in the MpdCommand variant.
 * Templates turn each row's lambda into a plain function pointer and note whether it needs the
 * player. Compile-time checks keep the table sorted and matched one to one with the runnable
 * alternatives, so a new command needs both its alternative and its row before the program builds.
 */
#include "app/mpd/commands/command_table.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "app/mpd/commands/authorisation.hpp"
#include "app/mpd/commands/command_scope.hpp"
#include "app/mpd/commands/informational.hpp"
#include "app/mpd/commands/options.hpp"
#include "app/mpd/commands/playback.hpp"
#include "app/mpd/commands/queue_edits.hpp"
#include "app/mpd/commands/queue_reads.hpp"
#include "app/mpd/commands/stats.hpp"
#include "app/mpd/commands/status.hpp"
#include "app/mpd/commands/volume.hpp"

namespace larkspin::mpd::commands {
namespace {
// The rows name the commands' alternatives unqualified; the names stay in here
// (a unity batch compiles several files as one).
namespace table_rows {

using namespace protocol;

// The position of `Command` among MpdCommand's alternatives.
template <class Command, class... Alternatives>
constexpr std::size_t index_among(std::variant<Alternatives...>*) {
    // For B in variant<A, B, C> the array is {false, true, false} and the result 1. A type that is
    // not among the alternatives gives their number, 3 here, which is no valid position.
    constexpr bool same[] = {std::is_same_v<Command, Alternatives>...};
    return static_cast<std::size_t>(std::find(std::begin(same), std::end(same), true) - std::begin(same));
}
// The null pointer only carries the variant's type into the deduction and is never dereferenced.
template <class Command>
constexpr std::size_t kAlternativeOf = index_among<Command>(static_cast<MpdCommand*>(nullptr));

// A handler takes its command and either the call (the answers that need no
// player) or the player's scope, with the answer writer where it streams.
template <class Command, class Handler>
constexpr bool kHandlerOnPlayer =
    std::is_invocable_v<Handler, const Command&, const CommandScope&> ||
    std::is_invocable_v<Handler, const Command&, const CommandScope&, AnswerWriter&>;

// Instantiated once per row, which gives handlers of different shapes one common signature the
// table can store. Handler{} makes the lambda anew on each call, and this works only for lambdas
// without captures; a handler must take all it needs from its arguments.
template <class Command, class Handler>
CommandAnswer run_row_handler(const MpdCommand& command, const CommandCall& call) {
    // std::get throws when the variant holds another alternative, so a row may only be run with a
    // command of its own type, as command_row picks it.
    const Command& typed = std::get<Command>(command);
    // Both branches that dereference call.scope need it filled before the row is run; the row's
    // kHandlerOnPlayer value tells the caller so. The last branch serves handlers that must answer
    // without a player, such as ping, and leaves the scope alone.
    if constexpr (std::is_invocable_v<Handler, const Command&, const CommandScope&, AnswerWriter&>)
        return CommandAnswer(Handler{}(typed, *call.scope, call.out));
    else if constexpr (std::is_invocable_v<Handler, const Command&, const CommandScope&>)
        return CommandAnswer(Handler{}(typed, *call.scope));
    else
        return CommandAnswer(Handler{}(typed, call));
}

// The handler parameter has no name because only its type matters: it is deduced from the lambda
// and chooses the run_row_handler instance. `Command` has to be written out in each row, since it
// sets the alternative and the type the handler is given.
template <class Command, class Handler>
constexpr CommandRow command_row_of(std::string_view name, Permission permission, std::size_t min_args,
                                    std::size_t max_args, ParsedCommand (*parse)(ArgumentList), Handler) {
    return CommandRow{name,  permission, min_args, max_args, kAlternativeOf<Command>, parse,
                      kHandlerOnPlayer<Command, Handler>, &run_row_handler<Command, Handler>};
}

constexpr Permission kAnyone = Permission::Anyone;
constexpr Permission kAuthorised = Permission::Authorised;

// A success with no pairs of its own, shared by the commands that have nothing to report.
CommandAnswer no_answer() { return Pairs{}; }

// Each row: the word, who may run it, the least and the most arguments it
// reads, its argument reader, its handler. Kept in the order of the words.
// clang-format off
constexpr CommandRow kCommandTable[] = {
    command_row_of<Clear>("clear", kAuthorised, 0, 0, parse_no_arguments<Clear>,
        [](const Clear&, const CommandScope& scope) { return clear(scope); }),
    command_row_of<Close>("close", kAnyone, 0, 0, parse_no_arguments<Close>,
        [](const Close&, const CommandCall&) { return no_answer(); }),
    command_row_of<Commands>("commands", kAuthorised, 0, 0, parse_no_arguments<Commands>,
        [](const Commands&, const CommandCall&) { return command_list(); }),
    command_row_of<Consume>("consume", kAuthorised, 1, 1, parse_flag_command<Consume>,
        [](const Consume& command, const CommandCall&) { return consume(command); }),
    command_row_of<CurrentSong>("currentsong", kAuthorised, 0, 0, parse_no_arguments<CurrentSong>,
        [](const CurrentSong&, const CommandScope& scope) { return current_song(scope); }),
    command_row_of<Decoders>("decoders", kAuthorised, 0, 0, parse_no_arguments<Decoders>,
        [](const Decoders&, const CommandCall&) { return no_answer(); }),
    command_row_of<Delete>("delete", kAuthorised, 1, 1, parse_delete,
        [](const Delete& command, const CommandScope& scope) { return delete_range(scope, command); }),
    command_row_of<DeleteId>("deleteid", kAuthorised, 1, 1, parse_delete_id,
        [](const DeleteId& command, const CommandScope& scope) { return delete_id(scope, command); }),
    command_row_of<GetVol>("getvol", kAuthorised, 0, 0, parse_no_arguments<GetVol>,
        [](const GetVol&, const CommandScope& scope) { return get_volume(scope); }),
    // idle reaches the dispatcher only inside a command list: the connection
    // waits for changes itself otherwise.
    command_row_of<Idle>("idle", kAuthorised, 0, kAnyArgumentCount, parse_idle,
        [](const Idle&, const CommandCall&) { return CommandAnswer(tl::make_unexpected(idle_in_list())); }),
    command_row_of<Move>("move", kAuthorised, 2, 2, parse_two<Move, parse_range, parse_unsigned>,
        [](const Move& command, const CommandScope& scope) { return move(scope, command); }),
    command_row_of<MoveId>("moveid", kAuthorised, 2, 2, parse_two<MoveId, parse_unsigned, parse_unsigned>,
        [](const MoveId& command, const CommandScope& scope) { return move_id(scope, command); }),
    command_row_of<Next>("next", kAuthorised, 0, 0, parse_no_arguments<Next>,
        [](const Next&, const CommandScope& scope) { return next(scope); }),
    command_row_of<NoIdle>("noidle", kAuthorised, 0, 0, parse_no_arguments<NoIdle>,
        [](const NoIdle&, const CommandCall&) { return no_answer(); }),
    command_row_of<NotCommands>("notcommands", kAuthorised, 0, 0, parse_no_arguments<NotCommands>,
        [](const NotCommands&, const CommandCall&) { return no_answer(); }),
    command_row_of<Outputs>("outputs", kAuthorised, 0, 0, parse_no_arguments<Outputs>,
        [](const Outputs&, const CommandCall& call) { return outputs(call.context.app); }),
    command_row_of<Password>("password", kAnyone, 0, 1, parse_password,
        [](const Password& command, const CommandCall& call) {
            // password() writes through the reference it gets for call.authorised: a right
            // password sets it, a wrong one leaves it unchanged.
            return password(command, call.context.config.password, call.authorised);
        }),
    command_row_of<Pause>("pause", kAuthorised, 0, 1, parse_pause,
        [](const Pause& command, const CommandScope& scope) { return pause(scope, command); }),
    command_row_of<Ping>("ping", kAnyone, 0, 0, parse_no_arguments<Ping>,
        [](const Ping&, const CommandCall&) { return no_answer(); }),
    command_row_of<Play>("play", kAuthorised, 0, 1, parse_play,
        [](const Play& command, const CommandScope& scope) { return play(scope, command); }),
    command_row_of<PlayId>("playid", kAuthorised, 0, 1, parse_play_id,
        [](const PlayId& command, const CommandScope& scope) { return play_id(scope, command); }),
    command_row_of<PlaylistId>("playlistid", kAuthorised, 0, 1, parse_playlist_id,
        [](const PlaylistId& command, const CommandScope& scope, AnswerWriter& out) {
            // The third parameter makes run_row_handler take its streaming branch, so the writer
            // reaches playlist_id.
            return playlist_id(scope, command, out);
        }),
    command_row_of<PlaylistInfo>("playlistinfo", kAuthorised, 0, 1, parse_playlist_info,
        [](const PlaylistInfo& command, const CommandScope& scope, AnswerWriter& out) {
            // Streams like playlistid, through the writer the handler asks for.
            return playlist_info(scope, command, out);
        }),
    command_row_of<Previous>("previous", kAuthorised, 0, 0, parse_no_arguments<Previous>,
        [](const Previous&, const CommandScope& scope) { return previous(scope); }),
    command_row_of<Random>("random", kAuthorised, 1, 1, parse_flag_command<Random>,
        [](const Random& command, const CommandScope& scope) { return random(scope, command); }),
    command_row_of<Repeat>("repeat", kAuthorised, 1, 1, parse_flag_command<Repeat>,
        [](const Repeat& command, const CommandScope& scope) { return repeat(scope, command); }),
    command_row_of<Seek>("seek", kAuthorised, 2, 2, parse_two<Seek, parse_unsigned, parse_seconds>,
        [](const Seek& command, const CommandScope& scope) { return seek(scope, command); }),
    command_row_of<SeekCur>("seekcur", kAuthorised, 1, 1, parse_seek_cur,
        [](const SeekCur& command, const CommandScope& scope) { return seek_current(scope, command); }),
    command_row_of<SeekId>("seekid", kAuthorised, 2, 2, parse_two<SeekId, parse_unsigned, parse_seconds>,
        [](const SeekId& command, const CommandScope& scope) { return seek_id(scope, command); }),
    command_row_of<SetVol>("setvol", kAuthorised, 1, 1, parse_set_vol,
        [](const SetVol& command, const CommandScope& scope) { return set_volume(scope, command); }),
    command_row_of<Shuffle>("shuffle", kAuthorised, 0, 0, parse_no_arguments<Shuffle>,
        [](const Shuffle&, const CommandScope& scope) { return shuffle(scope); }),
    command_row_of<Single>("single", kAuthorised, 1, 1, parse_single,
        [](const Single& command, const CommandScope& scope) { return single(scope, command); }),
    command_row_of<Stats>("stats", kAuthorised, 0, 0, parse_no_arguments<Stats>,
        [](const Stats&, const CommandScope& scope) { return stats(scope.state); }),
    command_row_of<Status>("status", kAuthorised, 0, 0, parse_no_arguments<Status>,
        [](const Status&, const CommandScope& scope) { return cmd_status(scope); }),
    command_row_of<Stop>("stop", kAuthorised, 0, 0, parse_no_arguments<Stop>,
        [](const Stop&, const CommandScope& scope) { return stop(scope); }),
    command_row_of<TagTypes>("tagtypes", kAuthorised, 0, 0, parse_no_arguments<TagTypes>,
        [](const TagTypes&, const CommandCall&) { return tag_types(); }),
    command_row_of<UrlHandlers>("urlhandlers", kAuthorised, 0, 0, parse_no_arguments<UrlHandlers>,
        [](const UrlHandlers&, const CommandCall&) { return no_answer(); }),
    command_row_of<Volume>("volume", kAuthorised, 1, 1, parse_volume,
        [](const Volume& command, const CommandScope& scope) { return change_volume(scope, command); }),
};
// clang-format on

// The parser searches the names by halves and "commands" lists them in this order.
constexpr bool names_ascend(std::span<const CommandRow> rows) {
    // Compares neighbours with a strict less-than, so a word entered twice fails as surely as one
    // out of place. A word sorts before its own extensions: "play", then "playid", then
    // "playlistid". Tables of no row or one row pass.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (!(rows[i - 1].name < rows[i].name)) return false;
    return true;
}
// find_command's binary search could miss words in an unsorted table, so a misplaced row stops the
// build instead.
static_assert(names_ascend(kCommandTable), "rows sorted by name, each name once");

// Positions count from 0, so BadArgument's position equals the number of alternatives before it:
// at position 5, alternatives 0 to 4 would be the runnable ones.
constexpr std::size_t kRunnableAlternatives = kAlternativeOf<BadArgument>;
// An alternative added after BadArgument breaks one of these equalities. Without the check it
// would count as a refusal and never get a row.
static_assert(kAlternativeOf<UnrecognisedCommand> == kRunnableAlternatives + 1 &&
                  std::variant_size_v<MpdCommand> == kRunnableAlternatives + 2,
              "the two refusals come last in MpdCommand");

// The row of each runnable alternative, by its position in MpdCommand.
constexpr auto kRowOfAlternative = [] {
    std::array<std::size_t, kRunnableAlternatives> rows{};
    // The table's size is no valid row index and marks an alternative without a row; the
    // one_row_each assertion below ensures that no mark remains.
    rows.fill(std::size(kCommandTable));
    // Inverts the table: if the first row's command is alternative 7, rows[7] becomes 0. This runs
    // at compile time, so a row for one of the two refusals would index past the array and fail to
    // compile.
    for (std::size_t i = 0; i < std::size(kCommandTable); ++i) rows[kCommandTable[i].alternative] = i;
    return rows;
}();

// Counts the rows of each runnable alternative. A count of 0 is a command without a word, and 2 is
// a command with two words, of which kRowOfAlternative could keep only the later.
constexpr bool one_row_each(std::span<const CommandRow> rows) {
    std::array<int, kRunnableAlternatives> seen{};
    for (const CommandRow& row : rows) {
        // Tested before the count is raised, because the array has no place for the two refusals.
        if (row.alternative >= kRunnableAlternatives) return false;
        ++seen[row.alternative];
    }
    return std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; });
}
static_assert(one_row_each(kCommandTable), "every runnable MpdCommand alternative has exactly one row");

}  // namespace table_rows

using table_rows::kCommandTable;
using table_rows::kRowOfAlternative;
using table_rows::kRunnableAlternatives;

}  // namespace

// The span views a constant with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const CommandRow> command_table() { return kCommandTable; }

// Matches the exact bytes, so "Play" is not found. The pointer is null for an unknown word and
// otherwise points into the static table.
const CommandRow* find_command(std::string_view name) {
    const auto* found = std::lower_bound(std::begin(kCommandTable), std::end(kCommandTable), name,
                                         [](const CommandRow& row, std::string_view word) { return row.name < word; });
    // lower_bound gives the first row not below the word, which need not be the word itself: "pla"
    // lands on "play" and is turned down by the comparison, while "volumes" lands on the end,
    // which must be tested before it is dereferenced.
    return found != std::end(kCommandTable) && found->name == name ? found : nullptr;
}

// A direct lookup by variant position, without comparing words. BadArgument and
// UnrecognisedCommand lie at or above kRunnableAlternatives and give null, so callers must test
// the result; refusal_before_password treats null as a command that needs the password.
const CommandRow* command_row(const protocol::MpdCommand& command) {
    const std::size_t alternative = command.index();
    return alternative < kRunnableAlternatives ? &kCommandTable[kRowOfAlternative[alternative]] : nullptr;
}

}  // namespace larkspin::mpd::commands
