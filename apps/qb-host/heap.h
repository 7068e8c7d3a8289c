#pragma once
// How qb-host's allocator holds its memory. A run builds and frees answers, trees and items of
// megabytes in turn, on the main thread and on the threads that fetch; every page the heap takes
// from the system costs a page fault when first touched, the most expensive step of a run's
// memory on a virtual machine.

namespace qb::host {

// Call first in main, before any thread starts:
// - freed memory is kept and used again: blocks up to 32 MiB come from the heap, and the heap is
//   given back to the system only when 256 MiB are free at its top;
// - the threads share two heaps, so that what a fetching thread frees serves the next (one heap
//   per thread would each grow to its own peak), and a thread that reads ahead seldom waits for
//   the heap's lock while the main thread reads a listing;
// - the first heap's first 64 MiB, and the second's first 30 MiB, are reserved at once and
//   advised to the system as huge-page memory, which it backs with 2 MiB pages where it allows
//   them (one fault instead of 512), and what the threads allocate from then on begins there,
//   not in the small pages below the first.
// Under a replaced allocator (the sanitizers') it changes nothing.
void SetUpHeap();

}  // namespace qb::host
