"""The sync half of the companion-server stand-in (companion_server.py imports
this file): the journal, snapshot, track and live-socket routes.

add_routes(app, world) adds them to the aiohttp application. `world` is the
stand-in's shared state: `world.data` (the JSON world), `world.account_for(request)`
(the bearer's account, 401 otherwise), `world.strict_query(...)`,
`await world.strict_json(...)` and `BadRequest` from companion_server for 400s.
"""


def add_routes(app, world):
    pass
