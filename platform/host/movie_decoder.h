#pragma once

struct MovieDecoder;

// The host's movie decoder: any container and codec the system's media
// libraries recognise, frames converted to A8R8G8B8, paced by the movie's
// own rate from the moment it opened (paused time left out). Without the
// libraries every movie fails to open.
const MovieDecoder& HOST_MovieDecoder();
