function varargout = brastow(varargin)
%BRASTOW  Input/output model of qualitative data seen through a mask.
%
%   [C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, MASK)
%
%   Lays MASK over the data at every row where it fits: placement w covers
%   data rows w to w+d-1. Each placement gives one row of the model, each
%   non-zero entry of MASK one column: inputs 1, 2, ... first, then outputs
%   1, 2, ... Exactly four inputs and three outputs.
%
%   Inputs (m samples, n variables)
%     CLASS       m x n   class of each sample (row: time, oldest first;
%                         column: variable); truncated to whole numbers.
%     MEMBERSHIP  m x n   membership of each sample (0.5 to 1).
%     SIDE        m x n   side of each sample: -1 below the class center,
%                         0 at it, 1 above; truncated to whole numbers.
%     MASK        d x n   d <= m. 0: not used; -k: input number k; +k:
%                         output number k, in the last row only. Row 1 is
%                         the earliest time, row d the latest. Inputs and
%                         outputs are each numbered from 1 without gaps or
%                         repeats. The MASK output of mexquendel is such a
%                         mask.
%
%   Outputs (t non-zero MASK entries; r placements kept, m-d+1 without
%   missing data)
%     C   r x t   class model: the class read by each mask entry.
%     M   r x t   membership model: the memberships, unchanged.
%     S   r x t   side model: the sides, as whole numbers.
%
%   Globals (1 x 1 real doubles, declared with GLOBAL before the call)
%     miss_data   missing-data class, a whole number: a placement in which
%                 a mask entry reads a class equal to it is dropped. 0: no
%                 placement is dropped.
%     valida_dat  1: every membership must lie from 0.5 to 1 and every side
%                 be -1, 0 or 1, in every sample; 0: nothing is checked.
%
%   Example: model with inputs x1(t-1), x1(t) and output x2(t).
%     global miss_data valida_dat
%     miss_data = -1; valida_dat = 1;
%     CLASS = [1 1; 2 1; 3 2; 1 2; 2 1];
%     MEMBERSHIP = ones(5, 2); SIDE = zeros(5, 2);
%     [C, M, S] = brastow(CLASS, MEMBERSHIP, SIDE, [-1 0; -2 1])
%     % C = [1 2 1; 2 3 2; 3 1 2; 1 2 1]: row w is
%     % [CLASS(w,1) CLASS(w+1,1) CLASS(w+1,2)].
%
%   See also MEXQUENDEL, REGENERATE, BUILD_MEX.

error('brastow:notBuilt', ...
      'The MEX file brastow is not built: run build_mex in the toolbox folder, or build with CMake.');
