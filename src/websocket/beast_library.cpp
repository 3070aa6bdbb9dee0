// Beast's compiled parts, built once here rather than inline in every source that uses Beast.
#include <boost/beast/src.hpp>
