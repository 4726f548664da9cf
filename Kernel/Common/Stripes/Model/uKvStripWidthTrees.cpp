// The width trees of the strip optimiser. Written by: stripes_width_train --threads 4
// Seed 20270102; 5357 samples of 24 training jobs.
// Gradient boosting on squared error, learning rate 0.1, at least 20 samples a leaf.
// Fit: root mean squared error, zero / trees: training 0.9170 / 0.0843, check 0.8973 / 0.1004.
//
// Held-out jobs laid out sheet by sheet on one thread, 1000 ms of the counted clock a sheet:
// quick settings: held-out job | linear sheets, waste m2 | trees sheets, waste m2
//    0 |   2,      0.524 |   2,      0.524
//    1 |   2,      0.630 |   2,      0.683 worse
//    2 |  11,      9.477 |  11,      9.477
//    3 |   4,      1.085 |   4,      1.085
//    4 |   2,      0.714 |   2,      0.719 worse
//    5 |   8,      6.142 |   8,      6.142
//    6 |  12,     11.872 |  12,     11.872
//    7 |   2,      0.771 |   2,      0.771
//    8 |  17,     21.605 |  17,     21.605
//    9 |   5,      5.030 |   5,      5.093 worse
//   10 |   5,      3.132 |   5,      3.132
//   11 |   4,      5.745 |   4,      5.608 better
//   12 |   2,      0.425 |   2,      0.473 worse
//   13 |   8,     10.015 |   8,     10.015
//   14 |  10,      9.451 |  10,      9.451
//   15 |   7,      5.400 |   7,      5.400
//   total | 101,     92.019 | 101,     92.051
// ordinary settings: held-out job | linear sheets, waste m2 | trees sheets, waste m2
//    0 |   2,      0.611 |   2,      0.611
//    1 |   4,     11.103 |   4,     11.103
//    2 |  12,     16.190 |  12,     16.190
//    3 |  15,     64.436 |  15,     64.436
//    4 |   2,      0.813 |   2,      0.815 worse
//    5 |   8,      5.237 |   8,      5.237
//    6 |  12,     11.872 |  12,     11.872
//    7 |   3,      6.196 |   2,      1.100 better
//    8 |  17,     19.699 |  17,     19.699
//    9 |  22,    101.321 |  22,    101.321
//   10 |   5,      3.132 |   5,      3.132
//   11 |  13,     60.041 |  13,     60.041
//   12 |   2,      0.440 |   2,      0.440
//   13 |   8,     10.015 |   8,     10.015
//   14 |  10,      9.414 |  10,      9.414
//   15 |   7,      4.348 |   7,      4.348
//   total | 142,    324.869 | 141,    319.775
// ordinary, mlAlways settings: held-out job | linear sheets, waste m2 | trees sheets, waste m2
//    0 |   2,      0.524 |   2,      0.683 worse
//    1 |   4,     15.398 |   5,     20.445 worse
//    2 |  12,     16.190 |  12,     16.190
//    3 |  15,     64.465 |   9,     30.773 better
//    4 |   2,      0.737 |   3,      5.348 worse
//    5 |   8,      5.237 |   8,      5.237
//    6 |  12,     11.872 |  12,     11.872
//    7 |   3,      6.042 |   2,      0.729 better
//    8 |  17,     21.605 |  17,     21.605
//    9 |  25,    118.279 |  17,     73.368 better
//   10 |   5,      3.132 |   5,      3.132
//   11 |  15,     71.329 |   9,     36.424 better
//   12 |   3,      5.598 |   3,      5.110 better
//   13 |   7,      7.607 |   8,     10.015 worse
//   14 |  10,      9.414 |  10,      9.414
//   15 |   7,      4.348 |   7,      4.348
//   total | 147,    361.777 | 129,    254.694
//
// Verdict: worse than the linear model on some held-out job or in total: the linear model ranks the widths.
#include "Stripes/Model/uKvStripWidthTrees.h"

namespace strip {

extern const bool cBuiltinWidthTreesInUse = false;

extern const TWidthTreeTable cBuiltinWidthTrees{};

}  // namespace strip
