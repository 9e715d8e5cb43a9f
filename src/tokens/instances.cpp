// The members of the tree array and of a group's shared node that units call
// rather than inline, compiled once for all of them (tokens.h declares them).
// Here and not in tokens.cpp: at the light level they cost the unit a third
// of what they cost at the hot one (0.14 G instructions with g++), and the
// hot sources inline all of them but the growth path, which runs at most
// once per doubling of an array (the expansion run is the same to 0.01%).
#include "tokens/tokens.h"

namespace morvel::tokens {

MORVEL_VEC_CALLED_MEMBERS(template, TokenTree);
template Shared<GroupNode>::~Shared();

}  // namespace morvel::tokens
