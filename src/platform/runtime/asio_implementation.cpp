// Asio's and Beast's own compiled parts (the reactor, sockets, TLS streams, the
// HTTP parser), built here once for the whole program: the build sets
// BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION, so every
// other file that uses them only declares them.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
