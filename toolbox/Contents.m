% Qualitative modelling toolbox
% Version 1.0.0
%
% MEX files
%   mexquendel             - Search the optimal mask of a qualitative model.
%   brastow                - Input/output model of qualitative data seen through a mask.
%   regenerate             - Real values from qualitative triples.
%   qualitative_search_beam - Beam search of the optimal mask, for many candidate inputs.
%
% A mask search in parts, on any number of processes or machines
%   qualitative_search_plan  - Split a mask search into parts that run anywhere.
%   qualitative_search_part  - Evaluate one part of a mask search split by qualitative_search_plan.
%   qualitative_search_merge - Merge the results of a search in parts into those of one mexquendel call.
%   qualitative_search_parts - The MEX file behind a search in parts.
%
% Significance of the search's best masks
%   qualitative_significance        - Is the best mask more than chance? P-values of a mask search from surrogate searches.
%   qualitative_significance_part   - Search one part of a significance test's surrogates, on any worker.
%   qualitative_significance_search - The MEX file behind qualitative_significance.
%   qualitative_fit_significance    - Is a fitted model's dependence more than linear? P-values from Fourier surrogates.
%
% Qualitative data
%   qualitative_recode     - Qualitative triples of measured values.
%   qualitative_landmarks  - Classes and landmarks for recoding measured values.
%
% Models and forecasts from measured values
%   qualitative_fit        - Qualitative model of measured time series, chosen for forecasting.
%   qualitative_predict    - Forecast measured values with a model of qualitative_fit.
%   qualitative_validate   - Forecast errors of a model on held-out rows, beside simple baselines.
%
% Searches larger than one machine
%   qualitative_search_parallel   - Mask search split into parts that the workers of a parallel engine evaluate.
%   qualitative_search_save_plan  - Save a mask search split into parts, for the tasks of an array job.
%   qualitative_search_run_part   - Evaluate one part of a saved mask search: one task of an array job.
%   qualitative_search_merge_saved - Merge the saved parts of a mask search: the last step of an array job.
%
% Forecasting from qualitative triples
%   qualitative_model_rows - The data row that each row of a brastow model comes from.
%   qualitative_forecast   - Forecast of the outputs of a qualitative model, by nearest neighbors.
%   qualitative_neighbors  - The MEX file behind the nearest-neighbor forecasts.
%
% Building (in the source tree only)
%   build_mex              - Build the seven MEX files: mexquendel, brastow, regenerate, qualitative_search_parts, qualitative_neighbors, qualitative_significance_search, qualitative_search_beam.
%
% BSD-3-Clause license (file LICENSE). Copyright (c) 2026, the qualitative toolbox contributors.
